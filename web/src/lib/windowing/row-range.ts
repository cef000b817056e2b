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
 * The most pixels a list's scroll space takes. Browsers lay out no element taller than about
 * 17.9 M px (some) or 33.5 M px (others); a longer list is drawn in this space, scaled.
 */
export const MAX_SCROLL_SPACE = 8_000_000;

/** The height of the whole list's scroll space: its rows at `stride`, up to the limit. */
export function scroll_space(total: number, stride: number, limit = MAX_SCROLL_SPACE): number {
  return Math.min(Math.max(0, total) * Math.max(0, stride), limit);
}

/** Where the visible part stands in the whole list. */
export interface Anchor {
  /** The place in the list, in rows (fractional): 0 at its top, `total` at its end. */
  row: number;
  /** Where that place is drawn, in pixels from the top of the scroll space. */
  at: number;
}

/**
 * The place in the list that the visible part shows, as far down the visible part as the scroll
 * has gone down the scroll space: at the top of the scroll the top of the first row at the top of
 * the space, at the end of the scroll the end of the last row at the end of the space, and
 * in between the same share of the rows at the same share of the space. Rows of the height the
 * space was made with are so drawn where a full list would have them.
 */
export function anchor_for(view: ListView, space: number): Anchor {
  const height = view.bottom - view.top;
  const room = space - height;
  const share = room > 0 ? clamp(view.top / room, 0, 1) : 0;
  return { row: share * view.total, at: share * space };
}

/** The drawn rows as they lie in the page: `count` rows from `start`, row i's top and height. */
export interface DrawnRows {
  start: number;
  count: number;
  box: (i: number) => { top: number; height: number };
}

/** Pixels of space above the drawn rows and below them. */
export interface Placement {
  before: number;
  after: number;
}

/**
 * Where the drawn rows go in the scroll space so that the anchor's place in them is drawn at the
 * anchor, never past the end of the space, and the list's first row at the top of the space.
 */
export function place_rows(drawn: DrawnRows, anchor: Anchor, space: number): Placement {
  const { count, box } = drawn;
  if (count === 0) return { before: 0, after: space };
  const top = box(0).top;
  const last = box(count - 1);
  const height = last.top + last.height - top;
  const at = clamp(anchor.row - drawn.start, 0, count);
  const i = Math.min(Math.floor(at), count - 1);
  const row = box(i);
  const within = row.top - top + (at - i) * row.height;
  let before = Math.min(anchor.at - within, space - height);
  if (drawn.start === 0 || before < 0) before = 0;
  return { before, after: Math.max(0, space - before - height) };
}

/**
 * The visible part as it lies among rows `stride` pixels high drawn around the anchor: what
 * `rows_for` and `next_rows` take to give the rows to draw for it.
 */
export function anchored_view(view: ListView, anchor: Anchor, stride: number): ListView {
  const s = stride > 0 ? stride : 1;
  const at = anchor.row * s;
  return {
    total: view.total,
    stride: s,
    top: at - (anchor.at - view.top),
    bottom: at + (view.bottom - anchor.at),
  };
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
