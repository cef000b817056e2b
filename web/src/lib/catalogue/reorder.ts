import type { ReorderRequest } from '$lib/api/records';

/** The body that saves an order: the ids in the new order, the first being the top. */
export function reorder_request(items: readonly { id: number }[]): ReorderRequest {
  return { action: 'reorder', items: items.map((item) => ({ id: item.id })) };
}

/** How the drag-and-drop lists look and move. */
export const FLIP_MS = 300;
export const DROP_TARGET_STYLE = { outline: '2px dashed #f97316' };
