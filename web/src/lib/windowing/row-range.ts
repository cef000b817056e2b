// Which rows of a long list are drawn: those in view and a margin of rows on either side, the
// rest standing in as empty space of the same height, so the scroll bar is that of the whole list.

/** The rows `start` (included) to `end` (excluded) of a list. */
export interface RowRange {
  start: number;
  end: number;
}

/** Where the list stands against the visible part of its scrolling column. */
export interface ListView {
  /** Rows in the list. */
  total: number;
  /** Pixels from one row's top to the next row's top. */
  stride: number;
  /** The visible part, in pixels from the top of the list (negative: above the list). */
  top: number;
  bottom: number;
}

const clamp = (n: number, low: number, high: number) => Math.min(high, Math.max(low, n));

/** The rows in view and `margin` rows above and below them. */
export function rows_for(view: ListView, margin: number): RowRange {
  const { total } = view;
  const stride = view.stride > 0 ? view.stride : 1;
  const first = Math.floor(view.top / stride);
  const last = Math.ceil(view.bottom / stride);
  const start = clamp(first - margin, 0, total);
  const end = clamp(Math.max(last, first) + margin, start, total);
  return { start, end };
}

/**
 * The drawn rows as they are while they still hold the rows in view and half the margin on
 * either side (a short scroll redraws nothing), else the rows for the view anew.
 */
export function next_rows(drawn: RowRange, view: ListView, margin: number): RowRange {
  const needed = rows_for(view, Math.floor(margin / 2));
  const held = drawn.start <= needed.start && drawn.end >= needed.end && drawn.end <= view.total;
  return held ? drawn : rows_for(view, margin);
}

/**
 * The range within a list of `total` rows: a list that has become shorter than the range's place
 * gives its last rows, as many as the range holds.
 */
export function within(range: RowRange, total: number): RowRange {
  const span = range.end - range.start;
  const start = Math.max(0, Math.min(range.start, total - span));
  return { start, end: Math.min(total, start + span) };
}

/** The smallest range holding both. */
export function joined(a: RowRange, b: RowRange): RowRange {
  return { start: Math.min(a.start, b.start), end: Math.max(a.end, b.end) };
}

/**
 * The whole list after the drawn part of it was rearranged: `drawn` holds the rows from `start`
 * on in their new order. Items are matched by `key`; every item of `full` that `drawn` does not
 * name keeps its place among the others, so a drawn list that no longer matches the range (a
 * row more or less) loses and doubles nothing.
 */
export function put_back<T>(
  full: readonly T[],
  start: number,
  drawn: readonly T[],
  key: (item: T) => unknown,
): T[] {
  const named = new Set(drawn.map(key));
  const rest: T[] = [];
  let at = 0;
  full.forEach((item, i) => {
    if (named.has(key(item))) return;
    if (i < start) at++;
    rest.push(item);
  });
  return [...rest.slice(0, at), ...drawn, ...rest.slice(at)];
}
