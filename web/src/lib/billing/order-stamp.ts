// The stamp of a new order: India Standard Time (UTC+05:30) wall-clock time whatever the
// machine's zone, "YYYY-MM-DD hh:mm:ss AM" on the 12-hour clock.

const IST_OFFSET_MS = (5 * 60 + 30) * 60 * 1000;

const two = (n: number) => String(n).padStart(2, '0');

export function ist_order_stamp(now: Date = new Date()): string {
  const t = new Date(now.getTime() + IST_OFFSET_MS);
  const hours = t.getUTCHours();
  const hour12 = hours % 12 === 0 ? 12 : hours % 12;
  const half = hours < 12 ? 'AM' : 'PM';
  return (
    `${t.getUTCFullYear()}-${two(t.getUTCMonth() + 1)}-${two(t.getUTCDate())} ` +
    `${two(hour12)}:${two(t.getUTCMinutes())}:${two(t.getUTCSeconds())} ${half}`
  );
}
