import { describe, expect, it } from 'vitest';
import {
  anchor_for,
  anchored_view,
  joined,
  MAX_SCROLL_SPACE,
  next_rows,
  place_rows,
  put_back,
  rows_for,
  scroll_space,
  within,
  type ListView,
} from './row-range';

// A list of 10,000 rows of 40 px whose visible part is 800 px high, `top` pixels down the list.
const view = (top: number, total = 10_000): ListView => ({
  total,
  stride: 40,
  top,
  bottom: top + 800,
});

describe('rows_for', () => {
  it.each([
    ['at the top', view(0), { start: 0, end: 30 }],
    ['scrolled half a row in', view(20), { start: 0, end: 31 }],
    ['in the middle', view(200_000), { start: 4990, end: 5030 }],
    ['at the end', view(399_200), { start: 9970, end: 10_000 }],
    ['scrolled past the end', view(500_000), { start: 10_000, end: 10_000 }],
    // The list starts 300 px below the visible part's top.
    ['below a heading', view(-300), { start: 0, end: 23 }],
    ['far below the visible part', view(-5000), { start: 0, end: 0 }],
    ['a list shorter than the view', view(0, 12), { start: 0, end: 12 }],
    ['an empty list', view(0, 0), { start: 0, end: 0 }],
  ])('%s', (_, v, range) => {
    expect(rows_for(v, 10)).toEqual(range);
  });

  it('takes a stride of 0 (nothing measured) as one pixel a row', () => {
    expect(rows_for({ total: 100, stride: 0, top: 0, bottom: 50 }, 5)).toEqual({
      start: 0,
      end: 55,
    });
  });
});

describe('next_rows', () => {
  it('keeps the drawn rows over a short scroll and draws anew past half the margin', () => {
    const drawn = rows_for(view(200_000), 10);
    // Four rows down: the drawn rows still reach six rows below the view.
    expect(next_rows(drawn, view(200_160), 10)).toBe(drawn);
    expect(next_rows(drawn, view(200_000 - 160), 10)).toBe(drawn);
    // Six rows down: fewer than five left below the view.
    expect(next_rows(drawn, view(200_240), 10)).toEqual({ start: 4996, end: 5036 });
  });

  it('draws anew when a jump leaves the drawn rows', () => {
    expect(next_rows({ start: 0, end: 30 }, view(399_200), 10)).toEqual({
      start: 9970,
      end: 10_000,
    });
  });

  it('draws anew when the list has become shorter than the drawn rows', () => {
    expect(next_rows({ start: 0, end: 30 }, view(0, 20), 10)).toEqual({ start: 0, end: 20 });
  });
});

describe('within', () => {
  it.each([
    ['inside the list', { start: 100, end: 140 }, 1000, { start: 100, end: 140 }],
    ['at its end', { start: 960, end: 1000 }, 1000, { start: 960, end: 1000 }],
    ['past the end of a shorter list', { start: 960, end: 1000 }, 500, { start: 460, end: 500 }],
    ['over a list shorter than the range', { start: 960, end: 1000 }, 12, { start: 0, end: 12 }],
    ['over an empty list', { start: 0, end: 40 }, 0, { start: 0, end: 0 }],
  ])('%s', (_, range, total, placed) => {
    expect(within(range, total)).toEqual(placed);
  });
});

describe('joined', () => {
  it('holds both ranges and what lies between them', () => {
    expect(joined({ start: 40, end: 80 }, { start: 10, end: 50 })).toEqual({ start: 10, end: 80 });
    expect(joined({ start: 10, end: 20 }, { start: 60, end: 70 })).toEqual({ start: 10, end: 70 });
  });
});

describe('put_back', () => {
  const full = Array.from({ length: 10 }, (_, i) => ({ id: i + 1 }));
  const ids = (xs: { id: number }[]) => xs.map((x) => x.id);
  const byId = (x: { id: number }) => x.id;

  it('puts the rearranged rows back at their place in the whole list', () => {
    // Rows 5 to 7 drawn (ids 6, 7, 8), the last one dragged to the top of them.
    const drawn = [{ id: 8 }, { id: 6 }, { id: 7 }];
    expect(ids(put_back(full, 5, drawn, byId))).toEqual([1, 2, 3, 4, 5, 8, 6, 7, 9, 10]);
  });

  it('gives the list unchanged for the drawn rows in their order', () => {
    expect(ids(put_back(full, 3, full.slice(3, 8), byId))).toEqual(ids(full));
  });

  it('loses and doubles nothing when the drawn rows no longer match the range', () => {
    // A row fewer than the range 2..6, and one from outside it.
    const drawn = [{ id: 5 }, { id: 3 }, { id: 10 }];
    const out = ids(put_back(full, 2, drawn, byId));
    expect(out).toEqual([1, 2, 5, 3, 10, 4, 6, 7, 8, 9]);
    expect([...out].sort((a, b) => a - b)).toEqual(ids(full));
  });

  it('matches a stand-in row by its key', () => {
    // A drag's placeholder stands for the dragged row 2 among the drawn rows 0..2.
    type Row = { id: number | string; placeholder?: boolean };
    const drawn: Row[] = [{ id: 1 }, { id: 3 }, { id: 'placeholder', placeholder: true }];
    const out = put_back<Row>(full, 0, drawn, (r) => (r.placeholder ? 2 : r.id));
    expect(out.map((r) => r.id)).toEqual([1, 3, 'placeholder', 4, 5, 6, 7, 8, 9, 10]);
  });
});

describe('scroll_space', () => {
  it.each([
    ['the rows at their height', 10_000, 40, 400_000],
    ['no rows', 0, 40, 0],
    ['nothing measured yet', 100, 0, 0],
    ['a list past the limit', 1_000_000, 41, MAX_SCROLL_SPACE],
  ])('%s', (_, total, stride, space) => {
    expect(scroll_space(total, stride)).toBe(space);
  });
});

describe('anchor_for', () => {
  // 10,000 rows of 40 px, an 800 px view.
  it.each([
    ['at the top', view(0), { row: 0, at: 0 }],
    ['at the end of the scroll', view(399_200), { row: 10_000, at: 400_000 }],
    ['past the end (a footer below the list)', view(399_500), { row: 10_000, at: 400_000 }],
    ['with the list below the view top', view(-300), { row: 0, at: 0 }],
    ['half-way', view(199_600), { row: 5000, at: 200_000 }],
  ])('%s', (_, v, anchor) => {
    expect(anchor_for(v, 400_000)).toEqual(anchor);
  });

  it("puts the rows of the space's height where a full list has them", () => {
    // Row k's top at k * 40: the anchor lies on the line of rows a full list draws.
    for (const top of [0, 1234, 77_777, 250_000, 399_200]) {
      const a = anchor_for(view(top), 400_000);
      expect(a.at).toBeCloseTo(a.row * 40, 6);
      expect(a.at).toBeGreaterThanOrEqual(top);
      expect(a.at).toBeLessThanOrEqual(top + 800);
    }
  });

  it('shares a scaled space out over every row', () => {
    const huge = { total: 1_000_000, stride: 41, top: 0, bottom: 800 };
    const room = MAX_SCROLL_SPACE - 800;
    expect(anchor_for({ ...huge, top: room, bottom: room + 800 }, MAX_SCROLL_SPACE).row).toBe(
      1_000_000,
    );
    const half = anchor_for({ ...huge, top: room / 2, bottom: room / 2 + 800 }, MAX_SCROLL_SPACE);
    expect(half.row).toBe(500_000);
  });

  it('keeps a list shorter than its view at its top', () => {
    expect(anchor_for({ total: 5, stride: 40, top: 0, bottom: 800 }, 200)).toEqual({
      row: 0,
      at: 0,
    });
  });
});

describe('anchored_view', () => {
  it("is the view itself for rows of the space's height", () => {
    const v = view(123_456);
    expect(anchored_view(v, anchor_for(v, 400_000), 40)).toEqual(v);
  });

  it('gives the rows around the anchor for rows of another height', () => {
    // Rows of 80 px drawn in a space made for 40 px: the last rows at the end of the scroll.
    const v = view(399_200);
    expect(rows_for(anchored_view(v, anchor_for(v, 400_000), 80), 10)).toEqual({
      start: 9980,
      end: 10_000,
    });
  });
});

describe('place_rows', () => {
  // Rows 100 to 104 as they lie in the page, one of them two lines high.
  const tops = [500, 540, 620, 660, 700];
  const heights = [40, 80, 40, 40, 40];
  const drawn = {
    start: 100,
    count: 5,
    box: (i: number) => ({ top: tops[i], height: heights[i] }),
  };

  it("draws the anchor's place in the rows at the anchor", () => {
    // Half-way into row 101 (40 px into its 80), to be drawn at 10,000 px.
    expect(place_rows(drawn, { row: 101.5, at: 10_000 }, 50_000)).toEqual({
      before: 10_000 - 80,
      after: 50_000 - (10_000 - 80) - 240,
    });
  });

  it('ends the last row of the list at the end of the space', () => {
    const last = { ...drawn, start: 9995 };
    expect(place_rows(last, { row: 10_000, at: 50_000 }, 50_000)).toEqual({
      before: 50_000 - 240,
      after: 0,
    });
    // Rows taller than the space was made for are kept inside it.
    expect(place_rows(last, { row: 9999, at: 49_990 }, 50_000).after).toBe(0);
  });

  it('starts the first row of the list at the top of the space', () => {
    const first = { ...drawn, start: 0 };
    expect(place_rows(first, { row: 2, at: 200 }, 50_000).before).toBe(0);
    expect(place_rows(first, { row: 0.5, at: 1 }, 50_000).before).toBe(0);
  });

  it('places rows taller than the space from its top', () => {
    expect(place_rows(drawn, { row: 102, at: 100 }, 200)).toEqual({ before: 0, after: 0 });
  });
});
