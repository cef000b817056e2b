// Times of day on the bill lists. The service stamps orders "YYYY-MM-DD HH:MM:SS" in the
// restaurant's local time.

/** The text after the first blank, cut to five characters ("HH:MM"); "" when there is none. */
function clockPart(createdAt: string): string {
  const blank = createdAt.indexOf(' ');
  return blank < 0 ? '' : createdAt.slice(blank + 1, blank + 6);
}

/** Reads a stamp as local time; null when it is no date. */
function localMoment(createdAt: string): Date | null {
  const text = /^\d{4}-\d{2}-\d{2} \d/.test(createdAt) ? createdAt.replace(' ', 'T') : createdAt;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** The cashier list's time: "6:05 PM"; "-" without a stamp. */
export function format_bill_time(createdAt: string | null | undefined): string {
  if (createdAt === null || createdAt === undefined || createdAt === '') return '-';
  const moment = localMoment(createdAt);
  if (moment) {
    const h = moment.getHours();
    const minutes = String(moment.getMinutes()).padStart(2, '0');
    return `${h % 12 === 0 ? 12 : h % 12}:${minutes} ${h < 12 ? 'AM' : 'PM'}`;
  }
  return clockPart(createdAt) || '-';
}

/** The admin list's time: the stamp's "HH:MM" as written; "-" without a time part. */
export function admin_bill_time(createdAt: string | null | undefined): string {
  return clockPart(createdAt ?? '') || '-';
}

const two = (n: number) => String(n).padStart(2, '0');

/** Today in the machine's time zone, YYYY-MM-DD. */
export function local_date(now: Date = new Date()): string {
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}
