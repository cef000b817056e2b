// The texts of a bill as the printer gets them: each C0 control character (U+0000 to U+001F) and
// DEL (U+007F) becomes one space, as the text bill's printing does on the native side. The
// pictures of Tamil bills are drawn from the page by html2canvas, which would draw such a
// character as the font's empty box.

const CONTROL = /[\u0000-\u001f\u007f]/g;

export function printable_text(text: string): string {
  return text.replace(CONTROL, ' ');
}

/** Every text inside `value` (records and lists, however deep) through `printable_text`. */
export function printable<T>(value: T): T {
  if (typeof value === 'string') return printable_text(value) as T;
  if (Array.isArray(value)) return value.map((v) => printable(v)) as T;
  if (value !== null && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const [key, v] of Object.entries(value)) out[key] = printable(v);
    return out as T;
  }
  return value;
}
