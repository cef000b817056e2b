import { flushSync } from 'svelte';
import type { Attachment } from 'svelte/attachments';
import {
  anchor_for,
  anchored_view,
  joined,
  next_rows,
  place_rows,
  scroll_space,
  within,
  type DrawnRows,
  type RowRange,
} from './row-range';

// A long list drawn in a window: only the rows in view and a margin of rows above and below them
// are in the page; space is kept above and below them (`before`, `after`), so the scroll bar is
// that of the whole list. The drawn rows carry their place in the whole list as `data-index`.
//
// The scroll space is the list's rows at the height measured on the first rows drawn (up to
// MAX_SCROLL_SPACE), and stays so while the rows are scrolled through: rows of uneven height do
// not make it swing. The drawn rows are placed by the share of the scroll gone down (anchor_for):
// the top of the scroll shows the first rows, its end the last ones, and rows of the measured
// height lie exactly where a full list would have them.

export interface RowWindowOptions {
  /** The list's length, or null to draw every row. */
  total: () => number | null;
  /** Pixels from one row's top to the next until the drawn rows are measured. */
  stride: number;
  /** Rows drawn above and below those in view. */
  margin?: number;
  /** Rows drawn before the list's place on the screen is known. */
  first?: number;
}

export interface RowWindow {
  /** The first drawn row. */
  readonly start: number;
  /** The row after the last drawn one. */
  readonly end: number;
  /** Pixels of space above the drawn rows and below them. */
  readonly before: number;
  readonly after: number;
  /** While set, the drawn rows only grow (a drag under way keeps every row it has seen). */
  hold: boolean;
  /** On the element that holds the space above, the rows and the space below. */
  attach: Attachment<HTMLElement>;
}

const EVERY_ROW = Number.MAX_SAFE_INTEGER;

/** The drawn rows of `node` (those with `data-index`) as they lie in the page. */
function drawn_rows(node: HTMLElement): DrawnRows | null {
  const rows = node.querySelectorAll<HTMLElement>('[data-index]');
  if (rows.length === 0) return null;
  return {
    start: Number(rows[0].dataset.index),
    count: rows.length,
    box: (i) => rows[i].getBoundingClientRect(),
  };
}

/** Pixels from one drawn row's top to the next, on average; 0 for fewer than two rows. */
function stride_of(rows: DrawnRows | null): number {
  if (!rows || rows.count < 2) return 0;
  return (rows.box(rows.count - 1).top - rows.box(0).top) / (rows.count - 1);
}

export function row_window(options: RowWindowOptions): RowWindow {
  const margin = options.margin ?? 20;
  let range = $state<RowRange>({ start: 0, end: options.first ?? 2 * margin });
  // The row height the scroll space is made with: measured once on the first rows drawn (and
  // again when the list's width changes, which wraps its texts anew).
  let stride = $state(options.stride);
  let measured = false;
  let placed = $state<{ before: number; after: number } | null>(null);
  let hold = false;
  // Looks at the list's place again at the next frame (set while the list is in the page).
  let poke = () => {};

  const total = () => options.total();
  // The drawn rows within the list as it is now (until the window is placed again).
  const start = () => {
    const t = total();
    return t === null ? 0 : within(range, t).start;
  };
  const end = () => {
    const t = total();
    return t === null ? EVERY_ROW : within(range, t).end;
  };
  const space = () => scroll_space(total() ?? 0, stride);

  // The part of the list inside the window and every clipping ancestor, in pixels from its top.
  function visible(node: HTMLElement, clips: Element[]) {
    const rect = node.getBoundingClientRect();
    let top = 0;
    let bottom = window.innerHeight;
    for (const el of clips) {
      const r = el.getBoundingClientRect();
      top = Math.max(top, r.top);
      bottom = Math.min(bottom, r.bottom);
    }
    return { top: top - rect.top, bottom: bottom - rect.top };
  }

  const attach: Attachment<HTMLElement> = (node) => {
    // The browser must not hold a drawn row in place while the rows change under it: it would
    // scroll by the rows taken away above, which moves the window again, and so on.
    node.style.overflowAnchor = 'none';
    let clips: Element[] = [];
    const findClips = () => {
      clips = [];
      for (let el = node.parentElement; el; el = el.parentElement) {
        if (getComputedStyle(el).overflowY !== 'visible') clips.push(el);
      }
    };
    let frame = 0;
    let settling = 0;
    let width = 0;
    const update = () => {
      frame = 0;
      const t = total();
      // An empty list keeps the first rows' window for the rows it will get.
      if (t === null || t === 0) return;
      let rows = drawn_rows(node);
      if (!measured && stride_of(rows) > 0) {
        measured = true;
        stride = stride_of(rows);
      }
      const view = { total: t, stride, ...visible(node, clips) };
      const anchor = anchor_for(view, space());
      const local = stride_of(rows) || stride;
      let next = next_rows(range, anchored_view(view, anchor, local), margin);
      if (hold) next = joined(range, next);
      const moved = next.start !== range.start || next.end !== range.end;
      if (moved) {
        // The new rows are drawn at once, so that they are placed by their own heights before
        // the frame is painted. Until then they stand where the row height puts them, with room
        // to spare below: were the list shorter for a moment, the browser would pull the scroll
        // back inside it.
        const guess = Math.max(0, anchor.at - (anchor.row - next.start) * local);
        const spare = view.bottom - view.top;
        placed = {
          before: guess,
          after: Math.max(0, space() - guess - (next.end - next.start) * local) + spare,
        };
        range = next;
        flushSync();
        rows = drawn_rows(node);
      }
      if (rows) {
        const at = place_rows(rows, anchor, space());
        if (
          !placed ||
          Math.abs(at.before - placed.before) > 0.5 ||
          Math.abs(at.after - placed.after) > 0.5
        )
          placed = at;
      }
      // Look once more when rows were drawn anew: they may measure otherwise than the estimate.
      if (moved && settling++ < 3) schedule();
      else if (!moved) settling = 0;
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(update);
    };
    const resized = () => {
      findClips();
      schedule();
    };
    findClips();
    poke = schedule;
    $effect(() => {
      total();
      schedule();
    });
    document.addEventListener('scroll', schedule, { capture: true, passive: true });
    window.addEventListener('resize', resized);
    const observer = new ResizeObserver(() => {
      const now = node.getBoundingClientRect().width;
      if (width && Math.abs(now - width) > 0.5) measured = false;
      width = now;
      schedule();
    });
    observer.observe(node);
    return () => {
      poke = () => {};
      if (frame) cancelAnimationFrame(frame);
      document.removeEventListener('scroll', schedule, { capture: true });
      window.removeEventListener('resize', resized);
      observer.disconnect();
    };
  };

  return {
    get start() {
      return start();
    },
    get end() {
      return end();
    },
    // Until the drawn rows are placed: the space of the rows not drawn at the row height.
    get before() {
      return placed?.before ?? start() * stride;
    },
    get after() {
      const t = total();
      if (t === null) return 0;
      return placed?.after ?? Math.max(0, t - end()) * stride;
    },
    get hold() {
      return hold;
    },
    set hold(on: boolean) {
      hold = on;
      poke();
    },
    attach,
  };
}
