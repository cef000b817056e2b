// A long list drawn a window at a time: the first items at once, more as the reader scrolls or
// moves the focus towards the end of what is drawn. Items stay drawn once shown, so the keyboard
// order, finding on the page and the place of every drawn item stay as in a full list; what is
// not yet drawn lies below what the reader has reached.

export interface GrowingWindow {
  /** How many items of the list are drawn. */
  readonly limit: number;
  /** Draws `step` more items, up to `total`. */
  grow(total: number): void;
  /** The focus is on item `index`: draws a step more when that is near the end of the window. */
  reach(index: number, total: number): void;
}

export function growing_window(first: number, step: number): GrowingWindow {
  let limit = $state(first);
  const grow = (total: number) => {
    if (limit < total) limit = Math.min(total, limit + step);
  };
  return {
    get limit() {
      return limit;
    },
    grow,
    reach(index, total) {
      if (index >= limit - Math.ceil(step / 2)) grow(total);
    },
  };
}

/** The nearest ancestor that scrolls vertically, or null for the page itself. */
export function scroll_parent(node: Element): Element | null {
  for (let el = node.parentElement; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return el;
  }
  return null;
}

export interface NearEnd {
  /** Called while the marker is within `margin` pixels below the visible part of its scroller. */
  on_near: () => void;
  /** Changes whenever the list grows, so the marker's place is looked at again. */
  drawn: number;
  margin?: number;
}

/**
 * On the marker after a windowed list: calls `on_near` while the marker is within `margin` pixels of
 * the visible part of the nearest scrolling ancestor, again after each growth as long as it still
 * is (a fast scroll past several steps).
 */
export function near_end(marker: HTMLElement, params: NearEnd) {
  let current = params;
  const observer = new IntersectionObserver(
    (entries) => {
      if (entries.some((e) => e.isIntersecting)) current.on_near();
    },
    { root: scroll_parent(marker), rootMargin: `0px 0px ${params.margin ?? 800}px 0px` },
  );
  observer.observe(marker);
  return {
    update(next: NearEnd) {
      const grew = next.drawn !== current.drawn;
      current = next;
      if (grew) {
        // Observing anew reports where the marker lies now.
        observer.unobserve(marker);
        observer.observe(marker);
      }
    },
    destroy() {
      observer.disconnect();
    },
  };
}
