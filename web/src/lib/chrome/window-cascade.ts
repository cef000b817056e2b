// Where the n-th window of a kind opens, so that windows opened one after another never lie
// exactly on top of each other: the first in the middle of the screen's available area, each next
// one a step lower and to the right. When the next step would take the window past the area's
// right or bottom edge, the run starts again at the upper-left end of the same diagonal through
// the middle, so every window stays whole on the screen.

export const CASCADE_STEP = 30;
/** Room for the title bar that the desktop adds above the window's content. */
export const TITLE_BAR_ROOM = 40;

export interface ScreenArea {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface WindowSize {
  width: number;
  height: number;
}

export interface WindowPosition {
  x: number;
  y: number;
}

/** The available area of the screen this page is on; null where the page cannot see one. */
export function availableArea(): ScreenArea | null {
  const s = (globalThis as { screen?: Screen & { availLeft?: number; availTop?: number } }).screen;
  if (!s || !(s.availWidth > 0) || !(s.availHeight > 0)) return null;
  return {
    left: s.availLeft ?? 0,
    top: s.availTop ?? 0,
    width: s.availWidth,
    height: s.availHeight,
  };
}

/** The top-left corner of window `n` (from 1) of `size` in `area`. */
export function cascadePosition(n: number, size: WindowSize, area: ScreenArea): WindowPosition {
  const outerHeight = size.height + TITLE_BAR_ROOM;
  const spareX = Math.max(0, area.width - size.width);
  const spareY = Math.max(0, area.height - outerHeight);
  const x0 = area.left + Math.floor(spareX / 2);
  const y0 = area.top + Math.floor(spareY / 2);
  // Whole steps that fit before the middle (up and left) and after it (down and right).
  const back = Math.floor(Math.min(x0 - area.left, y0 - area.top) / CASCADE_STEP);
  const ahead = Math.floor(
    Math.min(area.left + spareX - x0, area.top + spareY - y0) / CASCADE_STEP,
  );
  const places = back + ahead + 1;
  const slot = (((Math.floor(n) - 1) % places) + places) % places;
  const k = slot <= ahead ? slot : slot - places;
  return { x: x0 + k * CASCADE_STEP, y: y0 + k * CASCADE_STEP };
}
