import type html2canvas from 'html2canvas';

// Rendering a page element to a canvas, for every receipt picture the pages print.
//
// html2canvas measures each typeface's baseline with a 1x1 picture that it puts after a line of
// text at the end of the body. The base styles make pictures blocks, which moves that picture
// below the line: every text of the capture then lies that much lower than on screen, onto the
// border under it. The measuring picture is kept inline for every capture.
//
// The library is fetched on the first capture, so the pages that never print a picture of a
// receipt (every restaurant printing text bills) never load it.

// The start of that picture's address: a 1x1 GIF.
const MEASURING_PICTURE = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP';
const STYLE_ID = 'capture-measuring-picture';

export type RenderOptions = NonNullable<Parameters<typeof html2canvas>[1]>;

function keepMeasuringPictureInline(): void {
  if (document.getElementById(STYLE_ID)) return;
  const style = document.createElement('style');
  style.id = STYLE_ID;
  style.textContent = `img[src^="${MEASURING_PICTURE}"] { display: inline; }`;
  document.head.appendChild(style);
}

export async function render_element(
  element: HTMLElement,
  options: RenderOptions,
): Promise<HTMLCanvasElement> {
  const { default: capture } = await import('html2canvas');
  keepMeasuringPictureInline();
  return capture(element, options);
}
