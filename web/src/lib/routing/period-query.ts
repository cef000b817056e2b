import { replaceState } from '$app/navigation';
import { page } from '$app/state';

// The period a report screen shows is kept in its address (?date=YYYY-MM-DD, ?month=YYYY-MM), so
// that coming back to the screen's entry of the history (Back from an A4 sheet) shows the period
// chosen there and not today's again. A screen opened from the menu has none and starts on today.
// The address is changed without a navigation (the router's shallow replaceState), so the router's
// own idea of the page's URL keeps the address the screen was opened with: the period is read from
// the window's location.

export type PeriodKey = 'date' | 'month';

const FORMS: Record<PeriodKey, RegExp> = {
  date: /^\d{4}-\d{2}-\d{2}$/,
  month: /^\d{4}-\d{2}$/,
};

/** The period in `url`, when it has one of the right form. */
export function period_in(url: URL, key: PeriodKey): string | null {
  const value = url.searchParams.get(key);
  return value !== null && FORMS[key].test(value) ? value : null;
}

/** The address with `value` as its period, or null when it says so already (`fallback` when it has none). */
export function address_with_period(
  url: URL,
  key: PeriodKey,
  value: string,
  fallback: string,
): URL | null {
  if ((period_in(url, key) ?? fallback) === value) return null;
  const next = new URL(url);
  next.searchParams.set(key, value);
  return next;
}

/** Puts the chosen period into the current history entry's address (no navigation). */
export function keep_period(key: PeriodKey, value: string, fallback: string): void {
  const next = address_with_period(new URL(window.location.href), key, value, fallback);
  if (next) replaceState(next, page.state);
}
