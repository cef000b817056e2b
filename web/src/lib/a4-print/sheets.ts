// Splitting a report's rows into A4 sheets.

export const ROWS_PER_SHEET = 20;

export interface Sheet<T> {
  /** From 1. */
  page: number;
  /** Position of the sheet's first row over all rows, from 0. */
  offset: number;
  rows: T[];
}

/** Sheets of `size` rows in order; none for no rows. */
export function sheets<T>(rows: readonly T[], size = ROWS_PER_SHEET): Sheet<T>[] {
  const out: Sheet<T>[] = [];
  for (let offset = 0; offset < rows.length; offset += size) {
    out.push({ page: out.length + 1, offset, rows: rows.slice(offset, offset + size) });
  }
  return out;
}

/** At least two digits: 1 -> "01", 12 -> "12", 123 -> "123". */
export function twoDigits(n: number): string {
  return String(n).padStart(2, '0');
}
