import { describe, expect, it } from 'vitest';
import { CASCADE_STEP, TITLE_BAR_ROOM, cascadePosition, type ScreenArea } from './window-cascade';

const SIZE = { width: 800, height: 600 };
const run = (area: ScreenArea, count: number) =>
  Array.from({ length: count }, (_, i) => cascadePosition(i + 1, SIZE, area));

describe('window cascade', () => {
  it.each([
    // area, the positions of windows 1, 2, 3, ...
    [
      '1280 x 800: two steps each way from the middle',
      { left: 0, top: 0, width: 1280, height: 800 },
      [
        [240, 80],
        [270, 110],
        [300, 140],
        [180, 20],
        [210, 50],
        [240, 80],
      ],
    ],
    [
      '1920 x 1040 beside a 1280-wide screen, under a 40 px panel',
      { left: 1280, top: 40, width: 1920, height: 1040 },
      [
        [1840, 240],
        [1870, 270],
      ],
    ],
    [
      'a screen no larger than the window: always its corner',
      { left: 0, top: 0, width: 800, height: 600 },
      [
        [0, 0],
        [0, 0],
      ],
    ],
  ] as const)('%s', (_name, area, expected) => {
    expect(run(area, expected.length).map((p) => [p.x, p.y])).toEqual(expected);
  });

  it('keeps every window whole inside the area and never repeats the one before', () => {
    for (const area of [
      { left: 0, top: 0, width: 1366, height: 728 },
      { left: -1920, top: 0, width: 1920, height: 1050 },
      { left: 0, top: 27, width: 1024, height: 741 },
    ]) {
      const positions = run(area, 40);
      positions.forEach((p, i) => {
        expect(p.x).toBeGreaterThanOrEqual(area.left);
        expect(p.y).toBeGreaterThanOrEqual(area.top);
        expect(p.x + SIZE.width).toBeLessThanOrEqual(area.left + area.width);
        expect(p.y + SIZE.height + TITLE_BAR_ROOM).toBeLessThanOrEqual(area.top + area.height);
        if (i === 0) return;
        const before = positions[i - 1];
        expect([p.x - before.x, p.y - before.y]).not.toEqual([0, 0]);
        if (p.x > before.x)
          expect([p.x - before.x, p.y - before.y]).toEqual([CASCADE_STEP, CASCADE_STEP]);
      });
    }
  });
});
