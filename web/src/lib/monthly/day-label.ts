// The cashier monthly report's date cell: the row's own calendar date in US English
// ("Mon, Dec 1, 2025"), the same in every time zone.

const LABEL = new Intl.DateTimeFormat('en-US', {
  weekday: 'short',
  month: 'short',
  day: 'numeric',
  year: 'numeric',
  timeZone: 'UTC',
});

/** "-" for an empty date; the text itself when it does not start with YYYY-MM-DD. */
export function day_label(orderDate: string | null | undefined): string {
  if (!orderDate) return '-';
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(orderDate);
  if (!m) return orderDate;
  const at = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
  if (Number.isNaN(at.getTime()) || at.getUTCDate() !== Number(m[3])) return orderDate;
  return LABEL.format(at);
}
