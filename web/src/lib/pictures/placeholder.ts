import { escapeXml, svgDataUrl } from './seed-hash';

// A square picture with a few letters, for products without one of their own.

export interface PlaceholderOptions {
  size: number;
  /** Hex colour without "#". */
  background?: string;
  color?: string;
}

export function placeholderSvg(text: string, options: PlaceholderOptions): string {
  const { size, background = 'FF6347', color = 'FFFFFF' } = options;
  const fontSize = Math.round(size * (text.length > 1 ? 0.36 : 0.5));
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 ${size} ${size}">` +
    `<rect width="${size}" height="${size}" fill="#${background}"/>` +
    `<text x="50%" y="50%" dominant-baseline="central" text-anchor="middle" ` +
    `font-family="sans-serif" font-weight="600" font-size="${fontSize}" fill="#${color}">` +
    `${escapeXml(text)}</text></svg>`
  );
}

export function placeholderUrl(text: string, options: PlaceholderOptions): string {
  return svgDataUrl(placeholderSvg(text, options));
}

/** The first `count` characters (code points) of a name. */
export function initials(name: string | null | undefined, count: number): string {
  return Array.from(name ?? '')
    .slice(0, count)
    .join('');
}

/** The drawn picture of a category without a loadable one of its own: its first letter. */
export function categoryPlaceholder(name: string | null | undefined): string {
  return placeholderUrl(initials(name, 1), { size: 100 });
}
