// The product mark: a white single-colour drawing on a transparent square (a cloche over a
// plate with an "M" cut-out). Kept in code so no page needs a file for it.
export const LOGO_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1024 1024">' +
  '<g fill="#ffffff">' +
  '<path d="M512 164c-31 0-56 25-56 56 0 9 2 18 6 25C298 269 172 402 160 566h704C852 402 726 269 562 245c4-7 6-16 6-25 0-31-25-56-56-56z' +
  'M336 520l40-190 136 130 136-130 40 190h-62l-20-92-94 88-94-88-20 92z" fill-rule="evenodd"/>' +
  '<rect x="104" y="606" width="816" height="64" rx="32"/>' +
  '<path d="M208 710h608c0 70-57 126-126 126H334c-69 0-126-56-126-126z"/>' +
  '</g></svg>';

export const LOGO_DATA_URL = `data:image/svg+xml;utf8,${encodeURIComponent(LOGO_SVG)}`;
