import { isRegistered, register, unregister } from '$lib/native/global-shortcut';
import { createWebview } from '$lib/native/webview';
import { createWindow } from '$lib/native/window';
import { currentToken } from '$lib/session/storage';
import { availableArea, cascadePosition } from './window-cascade';

// The order-status window that the cashier column opens (its button, or F6 anywhere in the
// system while the column is shown). The windows are numbered from 1 across the whole session of
// the page, not per column: every cashier page has a column of its own, and a window that an
// earlier page opened may still be open under its label.

export const ORDER_STATUS_KEY = 'F6';
export const ORDER_STATUS_SIZE = { width: 800, height: 600 } as const;

export interface OrderStatusLabels {
  window: string;
  webview: string;
}

export function orderStatusLabels(n: number): OrderStatusLabels {
  return { window: `OrderStatus-${n}`, webview: `OrderStatusWebview-${n}` };
}

/** The window's address; the token travels in the query and the page moves it to its session. */
export function orderStatusUrl(restaurant: string | null | undefined, token: string): string {
  return `/dash/${restaurant ?? ''}/cashier/order_status_change?token=${token}`;
}

export interface OrderStatusOpener {
  /** open_order_status_window */
  open(): Promise<void>;
  opened(): number;
}

export interface WindowCounter {
  /** The number of windows opened so far. */
  count: number;
}

/** The session's counter, shared by every column this page shows. */
const sessionCounter: WindowCounter = { count: 0 };

export function orderStatusOpener(
  restaurant: () => string | null | undefined,
  counter: WindowCounter = sessionCounter,
): OrderStatusOpener {
  return {
    opened: () => counter.count,
    async open() {
      const token = currentToken();
      if (!token) {
        console.log('Authentication token missing.');
        return;
      }
      counter.count += 1;
      const labels = orderStatusLabels(counter.count);
      const url = orderStatusUrl(restaurant(), token);
      // Each window opens a step away from the one before (the first in the middle); without a
      // screen to measure, the framework centres it.
      const area = availableArea();
      const place = area
        ? cascadePosition(counter.count, ORDER_STATUS_SIZE, area)
        : { center: true };
      try {
        await createWindow(
          {
            label: labels.window,
            title: 'Order Status Update (F6)',
            ...ORDER_STATUS_SIZE,
            ...place,
            resizable: true,
          },
          {
            onCreated: () => {
              createWebview(labels.window, {
                label: labels.webview,
                url,
                x: 0,
                y: 0,
                ...ORDER_STATUS_SIZE,
              }).catch((err) => console.error('Failed to create the order status view:', err));
            },
            onError: (err) => console.error('Failed to create the order status window:', err),
          },
        );
      } catch (err) {
        console.error('Failed to execute new window command:', err);
      }
    },
  };
}

/** Takes F6 for the column: an earlier registration is released first. */
export async function registerOrderStatusKey(open: () => void): Promise<void> {
  try {
    if (await isRegistered(ORDER_STATUS_KEY)) await unregister(ORDER_STATUS_KEY);
  } catch {
    // A registration that cannot be checked or released does not stop this one.
  }
  try {
    await register(ORDER_STATUS_KEY, (event) => {
      if (event.state !== 'Pressed') return;
      console.log('F6 pressed - Opening Order Status');
      open();
    });
    console.log('F6 Shortcut Registered Successfully');
  } catch (err) {
    console.error('Failed to register F6 shortcut:', err);
  }
}

export async function releaseOrderStatusKey(): Promise<void> {
  try {
    await unregister(ORDER_STATUS_KEY);
  } catch {
    // The key goes with the column either way.
  }
}
