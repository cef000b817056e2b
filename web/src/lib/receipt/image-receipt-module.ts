// The compact Tamil receipt's component, with its typeface, fetched the first time a page draws a
// receipt to capture it: pages that print text bills never load either.

let loading: Promise<typeof import('./ImageReceipt.svelte')> | null = null;

export function load_image_receipt(): Promise<typeof import('./ImageReceipt.svelte')> {
  loading ??= import('./ImageReceipt.svelte');
  return loading;
}
