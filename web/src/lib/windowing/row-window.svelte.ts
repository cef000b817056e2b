import type { Attachment } from 'svelte/attachments';
import { joined, next_rows, within, type RowRange } from './row-range';

// A long list drawn in a window: only the rows in view and a margin of rows above and below them
// are in the page; the space of the others is kept above and below them (`before`, `after`), so
// the scroll bar and every drawn row's place are those of the whole list. The row height is
// measured on the drawn rows, which carry their place in the whole list as `data-index`.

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

export function row_window(options: RowWindowOptions): RowWindow {
  const margin = options.margin ?? 20;
  let range = $state<RowRange>({ start: 0, end: options.first ?? 2 * margin });
  let stride = $state(options.stride);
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

  function measure(node: HTMLElement) {
    const rows = node.querySelectorAll<HTMLElement>('[data-index]');
    if (rows.length < 2) return;
    const a = rows[0];
    const b = rows[rows.length - 1];
    const span = Number(b.dataset.index) - Number(a.dataset.index);
    if (!(span > 0)) return;
    const measured = (b.offsetTop - a.offsetTop) / span;
    if (measured > 0 && Math.abs(measured - stride) > 0.5) stride = measured;
  }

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
    const update = () => {
      frame = 0;
      const t = total();
      // An empty list keeps the first rows' window for the rows it will get.
      if (t === null || t === 0) return;
      measure(node);
      const view = { total: t, stride, ...visible(node, clips) };
      let next = next_rows(range, view, margin);
      if (hold) next = joined(range, next);
      if (next.start !== range.start || next.end !== range.end) {
        range = next;
        // Look once more when the new rows are drawn: they may measure otherwise.
        if (settling++ < 3) schedule();
      } else {
        settling = 0;
      }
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
    const observer = new ResizeObserver(schedule);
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
    get before() {
      return start() * stride;
    },
    get after() {
      const t = total();
      return t === null ? 0 : Math.max(0, t - end()) * stride;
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
