import { tick } from 'svelte';
import type { BillData } from '$lib/billing/records';
import { load_image_receipt } from './image-receipt-module';
import { render_element } from './render-element';

// Capturing the compact Tamil receipt: the page's hidden host draws the bill, then the receipt
// element is rendered to a PNG at twice its size.

export const RECEIPT_ELEMENT_ID = 'image-receipt';
export const RECEIPT_MISSING = 'Receipt element not found';
export const DRAW_SETTLE_MS = 100;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/** Waits until the page has drawn what was just given to it, and the fonts it uses. */
export async function drawn(): Promise<void> {
  await tick();
  await nextFrame();
  await document.fonts?.ready;
  await sleep(DRAW_SETTLE_MS);
}

/**
 * Gives the bill to the page's ImageReceipt (`show`), waits for it to be drawn and captures it as
 * a PNG data URL. Fails with `missing` when the page has no receipt element.
 */
export async function capture_receipt(
  show: (bill: BillData) => void,
  bill: BillData,
  missing: string = RECEIPT_MISSING,
): Promise<string> {
  await load_image_receipt();
  show(bill);
  await drawn();
  const element = document.getElementById(RECEIPT_ELEMENT_ID);
  if (!element) throw new Error(missing);
  const canvas = await render_element(element, {
    scale: 2,
    useCORS: true,
    logging: false,
    backgroundColor: '#ffffff',
  });
  return canvas.toDataURL('image/png');
}
