// The print time of the A4 reports, in Indian English form: "14 Dec 2025, 06:30 pm".

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const two = (n: number) => String(n).padStart(2, '0');

/** Local date and time: two-digit day, month, year, 12-hour hh:mm and am or pm. */
export function print_time(now: Date): string {
  const hours = now.getHours();
  const twelve = hours % 12 === 0 ? 12 : hours % 12;
  return (
    `${two(now.getDate())} ${MONTHS[now.getMonth()]} ${now.getFullYear()}, ` +
    `${two(twelve)}:${two(now.getMinutes())} ${hours < 12 ? 'am' : 'pm'}`
  );
}
