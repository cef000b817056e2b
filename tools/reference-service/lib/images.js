// Sample pictures of categories and products: a coloured disc with the name's first letters, so
// the pages need no outside image host.
const NAME = /^\/images\/([a-z0-9-]{1,40})\.svg$/;

export function pictureUrl(baseUrl, name) {
  return `${baseUrl}images/${name}.svg`;
}

// The SVG text for a picture path, or null when the path names none.
export function pictureFor(pathname) {
  const m = NAME.exec(pathname);
  if (!m) return null;
  const name = m[1];
  const words = name.split('-').filter(Boolean);
  const letters = (words.length > 1 ? words[0][0] + words[1][0] : name.slice(0, 2)).toUpperCase();
  let hash = 0;
  for (const ch of name) hash = (hash * 31 + ch.charCodeAt(0)) >>> 0;
  const hue = hash % 360;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">` +
    `<rect width="256" height="256" fill="hsl(${hue},45%,92%)"/>` +
    `<circle cx="128" cy="128" r="104" fill="hsl(${hue},55%,45%)"/>` +
    `<text x="128" y="150" font-family="sans-serif" font-size="72" font-weight="700" fill="#fff" text-anchor="middle">${letters}</text>` +
    `</svg>`
  );
}
