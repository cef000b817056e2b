import { throttle } from './choices';
import type { PosKeyActions } from './shortcuts';

// What each system-wide key does on the order-entry screen, and the toast it gives.

export interface PosKeyScreen {
  choosePayment: (method: string) => void;
  chooseStatus: (status: string) => void;
  /** The chosen waiter's name, or null when there are no waiters. */
  nextWaiter: () => string | null;
  openCustomers: () => void | Promise<void>;
  cycleType: () => void;
  orderType: () => string;
  openTables: () => void | Promise<void>;
  submit: () => void | Promise<void>;
  closeOverlays: () => void;
  toast: {
    success: (text: string) => void;
    error: (text: string) => void;
    info: (text: string) => void;
  };
}

export function pos_key_actions(screen: PosKeyScreen): PosKeyActions {
  const { toast } = screen;
  const method = (m: string, label: string) => () => {
    screen.choosePayment(m);
    toast.success(`Payment Method: ${label}`);
  };
  const status = (s: string, label: string) => () => {
    screen.chooseStatus(s);
    toast.success(`Payment Status: ${label}`);
  };
  const acceptF9 = throttle(300);
  return {
    F1: method('cash', 'Cash'),
    F2: method('upi', 'UPI'),
    F3: method('pg', 'Card/PG'),
    F4: status('paid', 'Paid'),
    F5: status('pending', 'Pending (Credit Sale)'),
    F7: () => {
      const name = screen.nextWaiter();
      if (name !== null) toast.success(`Waiter: ${name}`);
    },
    F8: () => screen.openCustomers(),
    F9: () => {
      if (acceptF9()) screen.cycleType();
    },
    F10: async () => {
      if (screen.orderType() === 'dining') await screen.openTables();
      else toast.error('Table selection only available in Dining mode');
    },
    F11: () => screen.submit(),
    Escape: () => {
      screen.closeOverlays();
      toast.info('Closed all overlays');
    },
  };
}
