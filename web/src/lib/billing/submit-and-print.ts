import { confirm } from '$lib/native/dialog';
import { invoke } from '$lib/native/transport';
import { errorText } from './money';
import { post_order, type OrderContext } from './place-order';
import { choose_printer } from './printer-choice';
import { order_draft, order_key, order_payload, type ScreenOrder } from './new-order';
import type { BillData } from './records';

// Submit & Print: check the printer, place the order, ask whether to print, print as text or as
// an image of the Tamil receipt, and reset the screen for the next order.
//
// A submission that stored its order but ended before the reset (a failed text print) leaves the
// cart on the screen with the stored order's bill beside it: Submit & Print of that same order
// prints the stored bill again instead of storing the order a second time. Any change to the
// order makes it a new one.

export const EMPTY_CART = 'Please add items to the bill before printing';
export const RECEIPT_WIDTH = 576;

export interface Toasts {
  success(text: string): void;
  error(text: string): void;
  info(text: string): void;
}

/** An order this screen has stored, with the key of its body and its completed bill. */
export interface StoredOrder {
  key: string;
  bill: BillData;
}

export interface SubmitScreen extends OrderContext {
  /** The screen's state at this moment. */
  order(): ScreenOrder;
  /** What the printer choice reads, at this moment: less to copy than the whole state. */
  printerChoice(): Pick<ScreenOrder, 'order_type' | 'settings'>;
  /** The order stored by a submission that did not reset the screen; null when there is none. */
  storedOrder(): StoredOrder | null;
  setStoredOrder(order: StoredOrder | null): void;
  submitting(): boolean;
  setSubmitting(on: boolean): void;
  toast: Toasts;
  /** Draws the bill in the hidden receipt host and gives its PNG data URL. */
  capture(bill: BillData): Promise<string>;
  reset(): void;
}

export function ping_printer(ip: string, port: number): Promise<boolean> {
  return invoke<boolean>('ping_printer', { ip, port });
}

export function print_restaurant_bill(bill: BillData): Promise<void> {
  return invoke('print_restaurant_bill', { billData: bill });
}

export function print_image_bill(args: {
  base64Image: string;
  ip: string;
  port: number;
  width: number;
  resolution?: number;
}): Promise<void> {
  return invoke('print_image_bill', args);
}

export function unreachableQuestion(ip: string, port: number, closing: string): string {
  return `Printer Unreachable!\n\nCannot connect to ${ip}:${port}.\n${closing}`;
}

/** Does nothing while a submission runs; one cart gives at most one order. */
export async function submit_and_print(screen: SubmitScreen): Promise<void> {
  if (screen.submitting()) return;
  screen.setSubmitting(true);
  const what = 'Bill';
  try {
    // Chosen once: the check and the print use the same printer, whatever changes meanwhile. The
    // check leaves before the rest of the state is read: the cart is read after it anyway.
    const choice = screen.printerChoice();
    const printer = choose_printer(choice.order_type, choice.settings);
    try {
      const answers = await ping_printer(printer.ip, printer.port);
      if (answers === false) {
        screen.setError(`Printer at ${printer.ip}:${printer.port} is unreachable.`);
        screen.toast.error('Printer Offline! Check Connection.');
        const goOn = await confirm(
          unreachableQuestion(printer.ip, printer.port, 'Do you want to continue anyway?'),
          {
            title: 'Printer Connection Error',
            kind: 'warning',
            okLabel: 'Continue (Risk Failure)',
            cancelLabel: 'Cancel',
            defaultButton: 'cancel',
          },
        );
        if (!goOn) return;
      }
    } catch (err) {
      console.error('Ping check error:', err);
    }

    // The cart as it is now: the dialog may have waited.
    const current = screen.order();
    if (current.cart.length === 0) {
      screen.setError(EMPTY_CART);
      return;
    }
    // The body to post, built once: it is also what makes two submissions one order.
    const draft = order_draft(current, printer);
    const payload = order_payload(draft, current.settings);
    const key = order_key(payload);
    const stored = screen.storedOrder();
    let bill: BillData;
    if (stored !== null && stored.key === key) {
      screen.setError(null);
      bill = stored.bill;
    } else {
      const placed = await post_order(draft, payload, screen);
      if (!placed) return;
      bill = placed;
      screen.setStoredOrder({ key, bill });
    }

    const print = await confirm(`Order placed successfully. Do you need to Print ${what}?`, {
      title: 'morvenline',
      kind: 'info',
    });
    if (print) {
      if (bill.default_print_lang.toLowerCase() === 'uni') {
        try {
          const image = await screen.capture(bill);
          await print_image_bill({
            base64Image: image,
            ip: bill.target_printer_ip,
            port: bill.target_printer_port,
            width: RECEIPT_WIDTH,
          });
          screen.toast.success(`${what} printed successfully (Image Mode)!`);
        } catch (err) {
          console.error('Image Print Error:', err);
          screen.toast.error(`Failed to print image receipt: ${errorText(err)}`);
        }
      } else {
        await print_restaurant_bill(bill);
        screen.toast.success(`${what} sent directly to printer.`);
      }
    }
    screen.setStoredOrder(null);
    screen.reset();
  } catch (err) {
    screen.setError(`Error: ${errorText(err)}`);
  } finally {
    screen.setSubmitting(false);
  }
}
