import { seedHash, svgDataUrl } from './seed-hash';

// The user's picture, drawn here instead of fetched: each seed text always gives the same face.

const SKIN = ['#f2d3b1', '#e0ac69', '#c68642', '#8d5524', '#ffdbac', '#f1c27d'];
const HAIR = ['#2c1b18', '#4a312c', '#a55728', '#b58143', '#d6b370', '#724133', '#e8e1e1'];
const BACK = ['#ffd5dc', '#c0aede', '#b6e3f4', '#d1d4f9', '#ffdfbf', '#c1f4c5'];
const MOUTHS = ['M40 66q10 8 20 0', 'M40 68h20', 'M42 64q8 10 16 0z', 'M40 66q10 5 20-2'];

export function avatarSvg(seed: string): string {
  const h = seedHash(seed);
  const pick = <T>(list: readonly T[], shift: number) => list[(h >>> shift) % list.length];
  const skin = pick(SKIN, 0);
  const hair = pick(HAIR, 5);
  const back = pick(BACK, 10);
  const mouth = pick(MOUTHS, 15);
  const eyeGap = 9 + ((h >>> 18) % 5);
  const eyeY = 46 + ((h >>> 21) % 4);
  const fringe = (h >>> 24) % 3;
  const hairPath =
    fringe === 0
      ? 'M22 44q0-30 28-30t28 30q-8-14-28-14t-28 14z'
      : fringe === 1
        ? 'M20 50q-2-36 30-36t30 36q-6-18-30-18q-12 0-20 8z'
        : 'M24 40q6-26 26-26t26 26l-6-4-8 4-6-6-6 6-8-4-8 4z';
  return (
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">' +
    `<rect width="100" height="100" fill="${back}"/>` +
    `<path d="M18 100q4-22 32-22t32 22z" fill="${hair}" opacity="0.85"/>` +
    `<ellipse cx="50" cy="50" rx="27" ry="30" fill="${skin}"/>` +
    `<path d="${hairPath}" fill="${hair}"/>` +
    `<circle cx="${50 - eyeGap}" cy="${eyeY}" r="3.2" fill="#1f1f1f"/>` +
    `<circle cx="${50 + eyeGap}" cy="${eyeY}" r="3.2" fill="#1f1f1f"/>` +
    `<path d="${mouth}" stroke="#1f1f1f" stroke-width="3" fill="none" stroke-linecap="round"/>` +
    '</svg>'
  );
}

export function avatarUrl(seed: string): string {
  return svgDataUrl(avatarSvg(seed));
}
