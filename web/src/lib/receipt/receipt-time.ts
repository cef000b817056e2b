// The date and time the compact receipt shows: the moment of drawing, machine's zone,
// "dd/mm/yyyy - hh:mm am".

const two = (n: number) => String(n).padStart(2, '0');

export function receipt_moment(now: Date = new Date()): string {
  const date = `${two(now.getDate())}/${two(now.getMonth() + 1)}/${now.getFullYear()}`;
  const time = now.toLocaleTimeString('en-IN', {
    hour: '2-digit',
    minute: '2-digit',
    hour12: true,
  });
  return `${date} - ${time}`;
}
