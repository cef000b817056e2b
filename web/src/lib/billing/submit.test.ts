import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type InstalledDouble } from '$lib/native/double/install';
import { json, startLoopbackService, type Reply } from '$lib/testing/loopback-service';
import { installWebStorage } from '$lib/testing/web-storage';
import { pos_settings } from '$lib/pos/settings';
import type { ScreenOrder } from './new-order';
import { place_order } from './place-order';
import type { BillData } from './records';
import { reprint, type ReprintContext } from './reprint';
import { submit_and_print, type StoredOrder, type SubmitScreen } from './submit-and-print';
import { line, product, screenOrder } from './test-orders';
import type { OrderRecord } from '$lib/api/records';

let next: Reply;
let service: Awaited<ReturnType<typeof startLoopbackService>>;
let double: InstalledDouble;
let storage: ReturnType<typeof installWebStorage>;

beforeAll(async () => {
  service = await startLoopbackService(() => next);
});
afterAll(() => service.close());
beforeEach(() => {
  double = installBridgeDouble();
  storage = installWebStorage();
  storage.session.setItem('bauth', 'tok');
  next = json(200, { status: true, message: 'Order placed successfully', order_id: 42 });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  double.remove();
  vi.restoreAllMocks();
});

/** `order`: the screen's state, or a function giving it anew at each reading. */
function screen(order: Partial<ScreenOrder> | (() => Partial<ScreenOrder>) = {}) {
  const state = { submitting: false, error: null as string | null, resets: 0 };
  const toasts: string[] = [];
  const captured: BillData[] = [];
  let stored: StoredOrder | null = null;
  const s: SubmitScreen = {
    public_url: service.base,
    restaurant: 'demo',
    setError: (t) => (state.error = t),
    order: () => screenOrder(typeof order === 'function' ? order() : order),
    printerChoice: () => {
      const { order_type, settings } = s.order();
      return { order_type, settings };
    },
    storedOrder: () => stored,
    setStoredOrder: (o) => (stored = o),
    submitting: () => state.submitting,
    setSubmitting: (on) => (state.submitting = on),
    toast: {
      success: (t) => toasts.push(`success: ${t}`),
      error: (t) => toasts.push(`error: ${t}`),
      info: (t) => toasts.push(`info: ${t}`),
    },
    capture: async (bill) => {
      captured.push(bill);
      return 'data:image/png;base64,AAAA';
    },
    reset: () => state.resets++,
  };
  return { s, state, toasts, captured };
}

const commands = () =>
  double.native.calls.filter((c) => !c.cmd.startsWith('plugin:')).map((c) => c.cmd);
const dialogs = () => double.native.callsOf('plugin:dialog|confirm').map((c) => c.args);
const posted = () => service.seen.filter((r) => r.url === '/demo/orders/add');

describe('place_order', () => {
  it('posts the body with the bearer token and completes the bill', async () => {
    const before = service.seen.length;
    const errors: (string | null)[] = [];
    const bill = await place_order(screenOrder(), {
      public_url: service.base,
      restaurant: 'demo',
      setError: (t) => errors.push(t),
    });
    expect(bill).toMatchObject({ id: '42', order_number: '42' });
    expect(errors).toEqual([null]);
    const request = service.seen[before];
    expect(request).toMatchObject({ method: 'POST', url: '/demo/orders/add' });
    expect(request.headers.authorization).toBe('Bearer tok');
    expect(request.headers['content-type']).toBe('application/json');
    expect(JSON.parse(request.body)).toMatchObject({
      id: null,
      qr_data: 'No UPI ID configured for QR',
    });
  });

  it.each([
    [
      'the service refuses',
      json(400, { status: false, message: 'Unknown table: 9' }),
      'Order API Error: Unknown table: 9',
    ],
    [
      'status false without message',
      json(200, { status: false }),
      'Order API Error: Submission failed',
    ],
    [
      'an answer that is not JSON',
      { status: 200, body: '<html>', contentType: 'text/html' },
      'Something went wrong while placing the order.',
    ],
    [
      'a failure that is not JSON',
      { status: 502, body: 'Bad gateway', contentType: 'text/plain' },
      'Something went wrong while placing the order.',
    ],
  ])('%s', async (_name, reply, banner) => {
    next = reply;
    let error: string | null = null;
    const bill = await place_order(screenOrder(), {
      public_url: service.base,
      restaurant: 'demo',
      setError: (t) => (error = t),
    });
    expect(bill).toBeNull();
    expect(error).toBe(banner);
  });

  it('sends nothing without a token', async () => {
    storage.session.clear();
    const before = service.seen.length;
    let error: string | null = null;
    expect(
      await place_order(screenOrder(), {
        public_url: service.base,
        restaurant: 'demo',
        setError: (t) => (error = t),
      }),
    ).toBeNull();
    expect(error).toBe('Session expired. Please log in again.');
    expect(service.seen.length).toBe(before);
  });

  it('reports a service that cannot be reached', async () => {
    const closed = await startLoopbackService(() => next);
    await closed.close();
    let error: string | null = null;
    await place_order(screenOrder(), {
      public_url: closed.base,
      restaurant: 'demo',
      setError: (t) => (error = t),
    });
    expect(error).toBe('Something went wrong while placing the order.');
  });
});

describe('submit_and_print', () => {
  it('checks the printer, places the order, prints the text bill and resets', async () => {
    double.native.commands.set('ping_printer', () => true);
    double.native.commands.set('print_restaurant_bill', () => null);
    double.native.dialogAnswers.push(true);
    const { s, state, toasts } = screen();
    await submit_and_print(s);
    expect(commands()).toEqual(['ping_printer', 'print_restaurant_bill']);
    expect(double.native.callsOf('ping_printer')[0].args).toEqual({ ip: '127.0.0.1', port: 9100 });
    const billData = double.native.callsOf('print_restaurant_bill')[0].args.billData as BillData;
    expect(billData).toMatchObject({
      order_number: '42',
      qr_data: 'No UPI ID configured for QR: Order ID 42',
    });
    expect(dialogs()).toEqual([
      {
        message: 'Order placed successfully. Do you need to Print Bill?',
        title: 'morvenline',
        kind: 'info',
      },
    ]);
    expect(toasts).toEqual(['success: Bill sent directly to printer.']);
    expect(state).toEqual({ submitting: false, error: null, resets: 1 });
  });

  it('Cancel to the print question prints nothing and still resets', async () => {
    double.native.commands.set('ping_printer', () => true);
    double.native.dialogAnswers.push(false);
    const before = posted().length;
    const { s, state } = screen();
    await submit_and_print(s);
    expect(commands()).toEqual(['ping_printer']);
    expect(posted().length).toBe(before + 1);
    expect(state.resets).toBe(1);
  });

  it('an unreachable printer asks first; Cancel keeps the cart and sends nothing', async () => {
    double.native.commands.set('ping_printer', () => false);
    double.native.dialogAnswers.push(false);
    const before = posted().length;
    const { s, state, toasts } = screen({
      order_type: 'pickup',
      settings: pos_settings({
        main_printer_ip: '127.0.0.1',
        parcel_printer_ip: '127.0.0.2',
        parcel_printer_port: '9101',
      }),
    });
    await submit_and_print(s);
    expect(state).toEqual({
      submitting: false,
      error: 'Printer at 127.0.0.2:9101 is unreachable.',
      resets: 0,
    });
    expect(toasts).toEqual(['error: Printer Offline! Check Connection.']);
    expect(dialogs()).toEqual([
      {
        message:
          'Printer Unreachable!\n\nCannot connect to 127.0.0.2:9101.\nDo you want to continue anyway?',
        title: 'Printer Connection Error',
        kind: 'warning',
        okLabel: 'Continue (Risk Failure)',
        cancelLabel: 'Cancel',
        defaultButton: 'cancel',
      },
    ]);
    expect(posted().length).toBe(before);
  });

  it('a failing check is passed over; an empty cart stops before the order', async () => {
    double.native.failNext.set('ping_printer', 'boom');
    const before = posted().length;
    const { s, state } = screen({ cart: [] });
    await submit_and_print(s);
    expect(state.error).toBe('Please add items to the bill before printing');
    expect(posted().length).toBe(before);
  });

  it('a text print that fails after the order is stored leaves the screen as it is', async () => {
    double.native.commands.set('ping_printer', () => true);
    double.native.failNext.set('print_restaurant_bill', 'Failed to connect to printer: refused');
    double.native.commands.set('print_restaurant_bill', () => null);
    double.native.dialogAnswers.push(true);
    const { s, state, toasts } = screen();
    await submit_and_print(s);
    expect(state).toEqual({
      submitting: false,
      error: 'Error: Failed to connect to printer: refused',
      resets: 0,
    });
    expect(toasts).toEqual([]);
  });

  it('"uni" prints the captured receipt; a failing image print still resets', async () => {
    const settings = pos_settings({ main_printer_ip: '127.0.0.1', default_print_lang: 'UNI' });
    double.native.commands.set('ping_printer', () => true);
    double.native.commands.set('print_image_bill', () => null);
    double.native.dialogAnswers.push(true, true);
    const first = screen({ settings });
    await submit_and_print(first.s);
    expect(first.captured).toHaveLength(1);
    expect(double.native.callsOf('print_image_bill')[0].args).toEqual({
      base64Image: 'data:image/png;base64,AAAA',
      ip: '127.0.0.1',
      port: 9100,
      width: 576,
    });
    expect(first.toasts).toEqual(['success: Bill printed successfully (Image Mode)!']);

    double.native.failNext.set('print_image_bill', 'Print failed: Network("refused")');
    const second = screen({ settings });
    await submit_and_print(second.s);
    expect(second.toasts).toEqual([
      'error: Failed to print image receipt: Print failed: Network("refused")',
    ]);
    expect(second.state).toEqual({ submitting: false, error: null, resets: 1 });
  });

  it('after a failed text print, the same cart prints its stored bill; a changed cart is a new order', async () => {
    double.native.commands.set('ping_printer', () => true);
    double.native.commands.set('print_restaurant_bill', () => null);
    const cart = [line(product(3, 'Masala Dosa', '80.00'), 2)];
    const before = posted().length;
    const { s, state, toasts } = screen(() => ({ cart: [...cart] }));

    // The print fails twice: the order is stored once, and its bill is printed again.
    for (const failure of ['refused', 'refused again']) {
      double.native.failNext.set('print_restaurant_bill', failure);
      double.native.dialogAnswers.push(true);
      await submit_and_print(s);
      expect(state).toEqual({ submitting: false, error: `Error: ${failure}`, resets: 0 });
    }
    expect(posted().length).toBe(before + 1);
    const bills = () =>
      double.native
        .callsOf('print_restaurant_bill')
        .map((c) => c.args.billData as BillData)
        .map((b) => [b.order_number, b.order_items.map((i) => i.quantity)]);
    expect(bills()).toEqual([
      ['42', [2]],
      ['42', [2]],
    ]);
    expect(dialogs().map((d) => d.message)).toEqual([
      'Order placed successfully. Do you need to Print Bill?',
      'Order placed successfully. Do you need to Print Bill?',
    ]);

    // One more line: a new order, printed with its own number; then the screen resets.
    cart.push(line(product(12, 'Filter Coffee', 30), 1));
    next = json(200, { status: true, order_id: 43 });
    double.native.dialogAnswers.push(true);
    await submit_and_print(s);
    expect(posted().length).toBe(before + 2);
    expect(JSON.parse(posted().at(-1)!.body).order_items).toHaveLength(2);
    expect(bills().at(-1)).toEqual(['43', [2, 1]]);
    expect(state).toEqual({ submitting: false, error: null, resets: 1 });
    expect(toasts).toEqual(['success: Bill sent directly to printer.']);
    expect(s.storedOrder()).toBeNull();
  });

  it.each([
    ['the quantity', { cart: [line(product(3, 'Masala Dosa', '80.00'), 3)] }],
    ['the customer', { client_id: 7 }],
    ['the payment', { payment_method: 'upi' }],
  ])('after a failed text print, a change of %s stores a new order', async (_name, change) => {
    double.native.commands.set('ping_printer', () => true);
    double.native.commands.set('print_restaurant_bill', () => null);
    let current: Partial<ScreenOrder> = { cart: [line(product(3, 'Masala Dosa', '80.00'), 2)] };
    const before = posted().length;
    const { s } = screen(() => current);
    double.native.failNext.set('print_restaurant_bill', 'refused');
    double.native.dialogAnswers.push(true, true);
    await submit_and_print(s);
    current = { ...current, ...change };
    await submit_and_print(s);
    expect(posted().length).toBe(before + 2);
  });

  it('the printer is chosen once: a change of order type meanwhile prints where it checked', async () => {
    const settings = pos_settings({
      main_printer_ip: '127.0.0.1',
      parcel_printer_ip: '127.0.0.2',
      parcel_printer_port: 9101,
    });
    let orderType = 'dining';
    double.native.commands.set('ping_printer', () => {
      // The cashier switches to pickup while the check runs.
      orderType = 'pickup';
      return false;
    });
    double.native.commands.set('print_restaurant_bill', () => null);
    double.native.dialogAnswers.push(true, true);
    const { s } = screen(() => ({ settings, order_type: orderType }));
    await submit_and_print(s);
    expect(double.native.callsOf('ping_printer')[0].args).toEqual({ ip: '127.0.0.1', port: 9100 });
    const bill = double.native.callsOf('print_restaurant_bill')[0].args.billData as BillData;
    expect(bill).toMatchObject({
      order_type: 'pickup',
      target_printer_ip: '127.0.0.1',
      target_printer_port: 9100,
    });
  });

  it('a second request while one runs places no second order', async () => {
    let answer!: (v: boolean) => void;
    double.native.commands.set('ping_printer', () => new Promise<boolean>((r) => (answer = r)));
    double.native.dialogAnswers.push(false);
    const before = posted().length;
    const { s } = screen();
    const first = submit_and_print(s);
    await submit_and_print(s);
    await submit_and_print(s);
    answer(true);
    await first;
    expect(double.native.callsOf('ping_printer')).toHaveLength(1);
    expect(posted().length).toBe(before + 1);
  });
});

describe('reprint', () => {
  const record = {
    id: 9,
    order_number: 'ORD-0009',
    total_amount: '50.00',
    subtotal: '50.00',
    items: [],
  } as unknown as OrderRecord;
  const context = (extra: Partial<ReprintContext> = {}) => {
    const errors: (string | null)[] = [];
    const c: ReprintContext = {
      settings: { main_printer_ip: '127.0.0.1', main_printer_port: 9100 },
      username: 'cashier1',
      screen: 'cashier',
      setError: (t) => errors.push(t),
      capture: async () => 'data:image/png;base64,BBBB',
      ...extra,
    };
    return { c, errors };
  };

  it('refuses without a main printer', async () => {
    const { c, errors } = context({ settings: { main_printer_ip: '', main_printer_port: 9100 } });
    await reprint(record, c);
    expect(errors).toEqual([
      'Critical: Main Printer IP () or Port (9100) is not configured for reprint.',
    ]);
    expect(commands()).toEqual([]);
  });

  it('an unreachable printer ends the reprint with the error dialog', async () => {
    double.native.commands.set('ping_printer', () => false);
    const { c, errors } = context();
    await reprint(record, c);
    expect(errors).toEqual(['Printer at 127.0.0.1:9100 is unreachable. Please check connection.']);
    expect(double.native.callsOf('plugin:dialog|message')[0].args).toMatchObject({
      title: 'Printer Connection Error',
      kind: 'error',
      message:
        'Printer Unreachable!\n\nCannot connect to 127.0.0.1:9100.\nPlease check if printer is on and connected to network.',
    });
  });

  it('prints text after the question, and the image for "tamil"', async () => {
    double.native.commands.set('ping_printer', () => true);
    double.native.commands.set('print_restaurant_bill', () => null);
    double.native.commands.set('print_image_bill', () => null);
    double.native.dialogAnswers.push(true, true);
    await reprint(record, context().c);
    const tamil = context({
      settings: {
        main_printer_ip: '127.0.0.1',
        main_printer_port: '9100',
        default_print_lang: 'TAMIL',
      },
    });
    await reprint(record, tamil.c);
    expect(commands()).toEqual([
      'ping_printer',
      'print_restaurant_bill',
      'ping_printer',
      'print_image_bill',
    ]);
    expect(dialogs()[0]).toEqual({
      message: 'Do you want to reprint this bill?',
      title: 'Reprint Bill',
      kind: 'info',
    });
    expect(double.native.callsOf('print_image_bill')[0].args).toMatchObject({
      width: 576,
      port: 9100,
    });
  });

  it('the admin screen opens the Print Control Center instead, without a check', async () => {
    double.native.dialogAnswers.push(true);
    const opened: BillData[] = [];
    const { c } = context({
      screen: 'admin',
      settings: {
        main_printer_ip: '127.0.0.1',
        main_printer_port: 9100,
        default_print_lang: 'uni',
      },
      openPrintControlCenter: (b) => void opened.push(b),
    });
    await reprint(record, c);
    expect(opened.map((b) => b.is_reprint)).toEqual([true]);
    expect(commands()).toEqual([]);
  });

  it('reports failures in the banner', async () => {
    double.native.commands.set('ping_printer', () => true);
    double.native.failNext.set('print_restaurant_bill', 'Failed to write');
    double.native.commands.set('print_restaurant_bill', () => null);
    double.native.dialogAnswers.push(true, true);
    const text = context();
    await reprint(record, text.c);
    expect(text.errors).toEqual(['Error reprinting bill: Failed to write']);
    const image = context({
      settings: {
        main_printer_ip: '127.0.0.1',
        main_printer_port: 9100,
        default_print_lang: 'uni',
      },
      capture: async () => {
        throw new Error('Receipt element not found for image generation.');
      },
    });
    await reprint(record, image.c);
    expect(image.errors).toEqual([
      'Image Printing Error: Receipt element not found for image generation.',
    ]);
  });
});
