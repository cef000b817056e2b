// Amounts and quantities of the report screens: the service sends numbers or decimal texts.

/** The value read as a number; 0 for missing, blank or unreadable values. */
export function numberOf(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value !== 'string' || value.trim() === '') return 0;
  const n = Number(value.trim());
  return Number.isFinite(n) ? n : 0;
}

/** Two decimals. */
export function twoDecimals(value: number): string {
  return value.toFixed(2);
}

/** The text of a failure: an error's message, or the failure itself. */
export function failureMessage(err: unknown): string {
  if (err instanceof Error) return err.message;
  if (typeof err === 'string') return err;
  return String(err);
}
