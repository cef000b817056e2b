// Amount texts of the bills: two decimals, and 0 for anything that does not read as a number.

/** The amount as a number; 0 for missing, blank or unreadable values. */
export function amountOf(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value !== 'string' || value.trim() === '') return 0;
  const n = Number(value.trim());
  return Number.isFinite(n) ? n : 0;
}

/** Two decimals, as the bills carry amounts. */
export function twoDecimals(value: unknown): string {
  return amountOf(value).toFixed(2);
}

/** "₹" and two decimals, as the screens show money. */
export function rupees(value: unknown): string {
  return `₹${twoDecimals(value)}`;
}

/** The text of a rejection: an error's message, or the rejection itself. */
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  if (typeof err === 'string') return err;
  if (err && typeof err === 'object' && typeof (err as { message?: unknown }).message === 'string')
    return (err as { message: string }).message;
  return String(err);
}
