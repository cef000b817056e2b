// The default periods of the report screens.

const two = (n: number) => String(n).padStart(2, '0');

/** Today in the machine's time zone, YYYY-MM-DD. */
export function local_date(now: Date = new Date()): string {
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

/** The month of the current date in UTC, YYYY-MM (not of the local date). */
export function utc_month(now: Date = new Date()): string {
  return `${now.getUTCFullYear()}-${two(now.getUTCMonth() + 1)}`;
}
