import { describe, expect, it } from 'vitest';
import { pageSession, passwords, service, site } from './support/page-session';
import { control } from './support/reference-service';
import {
  POS_KEYS,
  card,
  openPos,
  openPosMenuRefused,
  pressed,
  seedLongCategory,
  storedOrders,
  toastTexts,
} from './pos-support';

const s = pageSession({ patient: true, reset: 'test', signIn: ['cashier1'] });
const { tokens } = s;

const subtotal = () => s.page.getByTestId('subtotal').textContent();
const cartLines = () => s.page.getByTestId('cart-line').count();

describe('order entry: menu and cart', () => {
  it('shows the first active category and registers the keys in order', async () => {
    await openPos(s, site, tokens.cashier1);
    expect(await s.page.getByTestId('products-heading').textContent()).toContain('Tiffin - பட்டியல்');
    // Poori is not available.
    expect(await s.page.getByTestId('products-count').textContent()).toBe('5 Products');
    const registered = s.native
      .callsOf('plugin:global-shortcut|register')
      .flatMap((c) => c.args.shortcuts as string[])
      .filter((k) => k !== 'F6');
    expect(registered).toEqual(POS_KEYS);
    // Each key is checked before it is registered.
    const checked = s.native
      .callsOf('plugin:global-shortcut|is_registered')
      .map((c) => c.args.shortcut)
      .filter((k) => k !== 'F6');
    expect(checked).toEqual(POS_KEYS);
    // The inactive category is not offered in the column.
    const column = await s.page.getByTestId('cashier-sidebar').textContent();
    expect(column).toContain('Beverages');
    expect(column).not.toContain('Seasonal Specials');
  });

  it('adds by click, counts lines not units, and removes a line at quantity 1', async () => {
    await openPos(s, site, tokens.cashier1);
    for (let i = 0; i < 3; i++) await card(s.page, 'Idli').click();
    await card(s.page, 'Medu Vada').click();
    expect(await cartLines()).toBe(2);
    expect(await s.page.getByTestId('cart-count').textContent()).toBe('2 Items');
    expect(await card(s.page, 'Idli').getByTestId('product-quantity').textContent()).toBe('3');
    expect(await subtotal()).toBe('₹150.00');
    expect(await s.page.getByTestId('total-amount').textContent()).toBe('₹150.00');
    await s.page.getByRole('button', { name: 'Decrease Medu Vada' }).click();
    expect(await cartLines()).toBe(1);
    await s.page.getByRole('button', { name: 'Increase Idli' }).click();
    expect(await s.page.getByTestId('line-amount').textContent()).toBe('₹160.00');
    await s.page.getByRole('button', { name: 'Remove Idli' }).click();
    expect(await s.page.getByText('Cart is empty').count()).toBe(1);
    expect(await s.page.getByTestId('submit-button').isDisabled()).toBe(true);
  });

  it('shows Tamil names for the "uni" print language', async () => {
    await openPos(s, site, tokens.cashier1, { default_print_lang: 'uni' });
    expect(await s.page.getByTestId('product-name').allTextContents()).toContain('இட்லி');
  });

  it('a refused menu puts its message in the banner; a click clears it', async () => {
    const banner = await openPosMenuRefused(s, site, service, tokens.cashier1, 'Menu locked');
    expect(await banner.textContent()).toBe('Menu locked');
    expect(await s.page.getByTestId('products-count').textContent()).toBe('0 Products');
    expect(await s.page.getByTestId('products-heading').textContent()).toBe(' - பட்டியல்');
    // No categories: the column says it is still waiting for them.
    expect(await s.page.getByTestId('cashier-sidebar').textContent()).toContain(
      'Loading Categories...',
    );
    await banner.click();
    expect(await banner.count()).toBe(0);
  });
});

describe('order entry: keys', () => {
  it('F9 advances once per 300 ms, F10 opens tables only when dining, and the table stays', async () => {
    await openPos(s, site, tokens.cashier1);
    await s.native.press('F10');
    const search = s.page.locator('#table-search-input');
    await search.waitFor();
    await expect.poll(() => search.evaluate((el) => el === document.activeElement)).toBe(true);
    await search.fill('t4');
    const tiles = await s.page.getByTestId('table-tile').allTextContents();
    expect(tiles.map((t) => t.replace(/\s+/g, ' ').trim())).toEqual(['T4 Available']);
    await s.page.getByTestId('table-tile').click();
    await expect.poll(() => toastTexts(s.page)).toContain('Selected Table: T4');
    expect(await s.page.getByTestId('table-button').textContent()).toContain('T4');

    // Two presses in the same moment: the second is inside the 300 ms.
    const channel = s.native.shortcuts.get('F9')!;
    await s.page.evaluate((id) => {
      const bridge = (
        window as unknown as { __MORVENLINE__: { deliver(i: number, p: unknown): void } }
      ).__MORVENLINE__;
      bridge.deliver(id, { shortcut: 'F9', id: 1, state: 'Pressed' });
      bridge.deliver(id, { shortcut: 'F9', id: 2, state: 'Pressed' });
    }, channel);
    await expect.poll(() => pressed(s.page, 'Delivery')).toBe('true');
    await s.page.waitForTimeout(200);
    expect(await pressed(s.page, 'Delivery')).toBe('true');
    await s.page.waitForTimeout(350);
    await s.native.press('F9');
    await expect.poll(() => pressed(s.page, 'Pickup')).toBe('true');
    await expect.poll(() => toastTexts(s.page)).toContain('Order Type: PICKUP');
    await s.native.press('F10');
    await expect
      .poll(() => toastTexts(s.page))
      .toContain('Table selection only available in Dining mode');
    expect(await s.page.locator('#table-search-input').count()).toBe(0);
    expect(await s.page.getByTestId('table-button').count()).toBe(0);
    await s.page.waitForTimeout(350);
    await s.native.press('F9');
    await expect.poll(() => pressed(s.page, 'Dining')).toBe('true');
    expect(await s.page.getByTestId('table-button').textContent()).toContain('T4');
  });

  it('F5 makes a cash credit sale; F2 then pays by UPI; the method group waits while pending', async () => {
    await openPos(s, site, tokens.cashier1);
    await s.native.press('F2');
    expect(await pressed(s.page, 'UPI [F2]')).toBe('true');
    await s.native.press('F5');
    expect(await pressed(s.page, 'Pending')).toBe('true');
    expect(await pressed(s.page, 'Cash [F1]')).toBe('true');
    expect(await s.page.getByRole('button', { name: 'Card [F3]' }).isDisabled()).toBe(true);
    await expect.poll(() => toastTexts(s.page)).toContain('Payment Status: Pending (Credit Sale)');
    await s.native.press('F2');
    expect(await pressed(s.page, 'UPI [F2]')).toBe('true');
    expect(await pressed(s.page, 'Paid')).toBe('true');
    // Releases do nothing.
    await s.native.press('F3', 'Released');
    expect(await pressed(s.page, 'UPI [F2]')).toBe('true');
  });

  it('F7 walks the waiters and wraps; the button does the same without a toast', async () => {
    await openPos(s, site, tokens.cashier1);
    const waiter = s.page.getByTestId('waiter-button');
    expect(await waiter.textContent()).toContain('Select Waiter');
    const seen: string[] = [];
    for (let i = 0; i < 4; i++) {
      await s.native.press('F7');
      seen.push((await waiter.textContent()) ?? '');
    }
    expect(seen.map((t) => t.replace('Waiter [F7]', '').trim())).toEqual([
      'Murugan',
      'Lakshmi',
      'Senthil',
      'Murugan',
    ]);
    await expect.poll(() => toastTexts(s.page)).toContain('Waiter: Senthil');
    await waiter.click();
    expect(await waiter.textContent()).toContain('Lakshmi');
  });

  it('F8 opens the customer search; digits match phones, capitals match names', async () => {
    await openPos(s, site, tokens.cashier1);
    await s.native.press('F8');
    const search = s.page.getByPlaceholder('Search name or phone...');
    await search.waitFor();
    await expect.poll(() => search.evaluate((el) => el === document.activeElement)).toBe(true);
    const names = () => s.page.getByTestId('customer-entry').allTextContents();
    expect(await names()).toHaveLength(5);
    await search.fill('9840');
    expect(await names()).toEqual([expect.stringMatching(/^A\s*Arun Kumar\s*9840012345$/)]);
    await search.fill('LAKSHMI');
    expect(await names()).toEqual([expect.stringMatching(/^M\s*Meena Lakshmi\s*9600045678$/)]);
    await s.page.getByTestId('customer-entry').click();
    await expect.poll(() => toastTexts(s.page)).toContain('Selected Customer: Meena Lakshmi');
    expect(await s.page.getByTestId('customer-button').textContent()).toContain('Meena Lakshmi');
    // Opening again starts with an empty search.
    await s.page.getByTestId('customer-button').click();
    expect(await s.page.getByPlaceholder('Search name or phone...').inputValue()).toBe('');
    await s.native.press('Escape');
    expect(await s.page.getByRole('dialog').count()).toBe(0);
    await expect.poll(() => toastTexts(s.page)).toContain('Closed all overlays');
  });

  it('leaving the screen releases every key', async () => {
    await openPos(s, site, tokens.cashier1);
    await s.page.getByRole('link', { name: 'Clients' }).first().click();
    await expect
      .poll(() => s.native.callsOf('plugin:global-shortcut|unregister_all').length)
      .toBeGreaterThan(0);
    expect(s.native.shortcuts.has('F11')).toBe(false);
  });
});

describe('order entry: submit and print', () => {
  it('places the order, prints the text bill and resets, keeping the order type', async () => {
    s.native.commands.set('ping_printer', () => true);
    s.native.commands.set('print_restaurant_bill', () => null);
    s.native.dialogAnswers.push(true);
    await openPos(s, site, tokens.cashier1);
    const before = (await storedOrders(service)).length;
    await card(s.page, 'Masala Dosa').click();
    await card(s.page, 'Masala Dosa').click();
    await s.native.press('F8');
    await s.page.getByPlaceholder('Search name or phone...').fill('Arun');
    await s.page.getByTestId('customer-entry').click();
    await s.page.getByRole('button', { name: 'Pickup', exact: true }).click();
    await s.native.press('F2');
    await s.native.press('F11');
    await expect.poll(() => s.native.callsOf('print_restaurant_bill').length).toBe(1);
    expect(s.native.callsOf('ping_printer')[0].args).toEqual({ ip: '127.0.0.1', port: 9100 });

    const orders = await storedOrders(service);
    expect(orders).toHaveLength(before + 1);
    const stored = orders.find((o) => !orders.slice(0, before).includes(o))!;
    const placed = orders.reduce((a, b) => (b.id > a.id ? b : a));
    expect(placed).toMatchObject({
      order_type: 'pickup',
      payment_method: 'upi',
      payment_status: 'paid',
      total_amount: '160.00',
      client_id: 1,
      seating_table_id: null,
    });
    expect(stored).toBeDefined();
    const bill = s.native.callsOf('print_restaurant_bill')[0].args.billData as Record<
      string,
      unknown
    >;
    expect(bill).toMatchObject({
      order_number: String(placed.id),
      id: String(placed.id),
      customer_name: 'Arun Kumar',
      customer_phone: '9840012345',
      address: ['12 Temple Street', 'Mylapore, Chennai 600004'],
      qr_data: `upi://pay?pa=morvenlinedemo@okbank&pn=Morvenline%20Demo%20Restaurant&am=160.00&tn=Order ID : ${placed.id}&cu=INR`,
      target_printer_port: 9100,
    });
    expect(bill.created_at).toMatch(/^\d{4}-\d{2}-\d{2} (0[1-9]|1[0-2]):\d{2}:\d{2} [AP]M$/);
    expect(s.native.callsOf('plugin:dialog|confirm').at(-1)!.args).toMatchObject({
      message: 'Order placed successfully. Do you need to Print Bill?',
      title: 'morvenline',
    });
    await expect.poll(() => toastTexts(s.page)).toContain('Bill sent directly to printer.');
    await expect.poll(() => cartLines()).toBe(0);
    expect(await s.page.getByTestId('customer-button').textContent()).toContain('Walk in');
    expect(await pressed(s.page, 'Pickup')).toBe('true');
    expect(await pressed(s.page, 'Cash [F1]')).toBe('true');
  });

  it('an unreachable printer: banner, toast, question; Cancel keeps the cart and stores nothing', async () => {
    s.native.commands.set('ping_printer', () => false);
    s.native.dialogAnswers.push(false);
    await openPos(s, site, tokens.cashier1);
    const before = (await storedOrders(service)).length;
    await card(s.page, 'Idli').click();
    await s.page.getByTestId('submit-button').click();
    const banner = s.page.getByTestId('error-banner');
    await banner.waitFor();
    expect(await banner.textContent()).toBe('Printer at 127.0.0.1:9100 is unreachable.');
    await expect.poll(() => toastTexts(s.page)).toContain('Printer Offline! Check Connection.');
    expect(s.native.callsOf('plugin:dialog|confirm')[0].args).toMatchObject({
      title: 'Printer Connection Error',
      kind: 'warning',
      okLabel: 'Continue (Risk Failure)',
      cancelLabel: 'Cancel',
      defaultButton: 'cancel',
    });
    await expect.poll(() => s.page.getByTestId('submit-button').isEnabled()).toBe(true);
    expect(await cartLines()).toBe(1);
    expect((await storedOrders(service)).length).toBe(before);
  });

  it('the service refusing the order shows its message and keeps everything', async () => {
    s.native.commands.set('ping_printer', () => true);
    await openPos(s, site, tokens.cashier1);
    await card(s.page, 'Idli').click();
    await control(service, 'fail-next', {
      status: 400,
      body: { status: false, message: 'Kitchen closed' },
      path: 'orders/add',
    });
    await s.native.press('F11');
    const banner = s.page.getByTestId('error-banner');
    await banner.waitFor();
    expect(await banner.textContent()).toBe('Order API Error: Kitchen closed');
    expect(await cartLines()).toBe(1);
    expect(s.native.callsOf('print_restaurant_bill')).toHaveLength(0);
  });

  it('a text print failing after the order is stored shows the error and does not reset', async () => {
    s.native.commands.set('ping_printer', () => true);
    s.native.failNext.set('print_restaurant_bill', 'Failed to connect to printer');
    s.native.dialogAnswers.push(true);
    await openPos(s, site, tokens.cashier1);
    await card(s.page, 'Idli').click();
    await s.native.press('F11');
    const banner = s.page.getByTestId('error-banner');
    await banner.waitFor();
    expect(await banner.textContent()).toBe('Error: Failed to connect to printer');
    expect(await cartLines()).toBe(1);
  });

  it('after a failed text print, F11 prints the stored bill again; a changed cart is a new order', async () => {
    s.native.commands.set('ping_printer', () => true);
    s.native.commands.set('print_restaurant_bill', () => null);
    await openPos(s, site, tokens.cashier1);
    const before = (await storedOrders(service)).length;
    const banner = s.page.getByTestId('error-banner');
    const printed = () =>
      s.native
        .callsOf('print_restaurant_bill')
        .map((c) => c.args.billData as { order_number: string; order_items: unknown[] })
        .map((b) => [b.order_number, b.order_items.length]);
    await card(s.page, 'Idli').click();

    // Twice the printer fails: the cart and the banner stay, and one order is stored.
    for (const n of [1, 2]) {
      s.native.failNext.set('print_restaurant_bill', `Failed to connect to printer (${n})`);
      s.native.dialogAnswers.push(true);
      await s.native.press('F11');
      await expect
        .poll(() => banner.textContent())
        .toBe(`Error: Failed to connect to printer (${n})`);
      await expect.poll(() => s.page.getByTestId('submit-button').isEnabled()).toBe(true);
      expect(await cartLines()).toBe(1);
    }
    const orders = await storedOrders(service);
    expect(orders).toHaveLength(before + 1);
    const placed = String(orders.reduce((a, b) => (b.id > a.id ? b : a)).id);
    expect(printed()).toEqual([
      [placed, 1],
      [placed, 1],
    ]);

    // One more product: a new order, which prints, and the screen resets.
    await card(s.page, 'Medu Vada').click();
    s.native.dialogAnswers.push(true);
    await s.native.press('F11');
    await expect.poll(() => cartLines()).toBe(0);
    const after = await storedOrders(service);
    expect(after).toHaveLength(before + 2);
    const newest = after.reduce((a, b) => (b.id > a.id ? b : a));
    expect(newest.items.map((i) => i.product_id)).toEqual([1, 5]);
    expect(printed().at(-1)).toEqual([String(newest.id), 2]);
    await expect.poll(() => toastTexts(s.page)).toContain('Bill sent directly to printer.');
  });

  it('the check and the print use one printer, though the order type changes meanwhile', async () => {
    let answer!: (v: boolean) => void;
    s.native.commands.set('ping_printer', () => new Promise<boolean>((r) => (answer = r)));
    s.native.commands.set('print_restaurant_bill', () => null);
    s.native.dialogAnswers.push(true, true);
    await openPos(s, site, tokens.cashier1, {
      parcel_printer_ip: '127.0.0.2',
      parcel_printer_port: 9101,
    });
    await card(s.page, 'Idli').click();
    await s.native.press('F11');
    await expect.poll(() => s.native.callsOf('ping_printer').length).toBe(1);
    // While the check waits, the cashier switches to pickup, which has a printer of its own.
    await s.page.getByRole('button', { name: 'Pickup', exact: true }).click();
    expect(await pressed(s.page, 'Pickup')).toBe('true');
    answer(false);
    await expect.poll(() => s.native.callsOf('print_restaurant_bill').length).toBe(1);
    expect(s.native.callsOf('ping_printer')[0].args).toEqual({ ip: '127.0.0.1', port: 9100 });
    expect(s.native.callsOf('print_restaurant_bill')[0].args.billData).toMatchObject({
      order_type: 'pickup',
      target_printer_ip: '127.0.0.1',
      target_printer_port: 9100,
    });
  });

  it('a second F11 while one runs places no second order', async () => {
    let answer!: (v: boolean) => void;
    s.native.commands.set('ping_printer', () => new Promise<boolean>((r) => (answer = r)));
    s.native.dialogAnswers.push(false);
    await openPos(s, site, tokens.cashier1);
    const before = (await storedOrders(service)).length;
    await card(s.page, 'Idli').click();
    await s.native.press('F11');
    await expect.poll(() => s.page.getByTestId('submit-button').isDisabled()).toBe(true);
    await s.native.press('F11');
    await s.native.press('F11');
    answer(true);
    await expect.poll(() => cartLines()).toBe(0);
    expect(s.native.callsOf('ping_printer')).toHaveLength(1);
    expect((await storedOrders(service)).length).toBe(before + 1);
  });

  it('"uni" prints the Tamil receipt as a PNG about 544 pixels wide', async () => {
    s.native.commands.set('ping_printer', () => true);
    s.native.commands.set('print_image_bill', () => null);
    s.native.dialogAnswers.push(true);
    await openPos(s, site, tokens.cashier1, { default_print_lang: 'uni' });
    await card(s.page, 'இட்லி').click();
    await s.native.press('F11');
    await expect
      .poll(() => s.native.callsOf('print_image_bill').length, { timeout: 20_000 })
      .toBe(1);
    const args = s.native.callsOf('print_image_bill')[0].args;
    expect(args).toMatchObject({ ip: '127.0.0.1', port: 9100, width: 576 });
    const image = String(args.base64Image);
    expect(image.startsWith('data:image/png;base64,')).toBe(true);
    const png = Buffer.from(image.slice(image.indexOf(',') + 1), 'base64');
    expect(png.subarray(1, 4).toString()).toBe('PNG');
    // 72 mm at twice the size: about 544 pixels, within the 576 dots sent.
    expect(png.readUInt32BE(16)).toBeGreaterThanOrEqual(540);
    expect(png.readUInt32BE(16)).toBeLessThanOrEqual(576);
    await expect
      .poll(() => toastTexts(s.page))
      .toContain('Bill printed successfully (Image Mode)!');
    // The picture holds the drawn receipt, not the transparent host: plenty of dark dots.
    const dark = await s.page.evaluate(async (url) => {
      const img = new Image();
      img.src = url;
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = img.width;
      canvas.height = img.height;
      const g = canvas.getContext('2d')!;
      g.drawImage(img, 0, 0);
      const { data } = g.getImageData(0, 0, img.width, img.height);
      const rows = new Array<number>(img.height).fill(0);
      for (let i = 0; i < data.length; i += 4)
        if (data[i] < 100 && data[i + 3] > 200) rows[Math.floor(i / 4 / img.width)]++;
      // A table border runs across nearly the whole width; just above it lies the cell's padding, where
      // only the upright borders are dark unless a text sits on the line.
      const border = (y: number) => rows[y] > img.width * 0.9;
      const crossed: number[] = [];
      for (let y = 3; y < img.height; y++)
        if (border(y) && !border(y - 1) && rows[y - 2] > 24) crossed.push(y);
      return { share: rows.reduce((a, b) => a + b, 0) / (img.width * img.height), crossed };
    }, image);
    expect(dark.share).toBeGreaterThan(0.01);
    // Every text stays inside its cell, clear of the border under it.
    expect(dark.crossed).toEqual([]);
    // The receipt drew the Tamil names in the local typeface.
    const tamilFont = await s.page.evaluate(() =>
      document.fonts.check("12px 'Noto Sans Tamil'", 'இட்லி'),
    );
    expect(tamilFont).toBe(true);
    expect(await s.page.getByTestId('image-receipt').textContent()).toContain('இட்லி');
  });
});

describe('order entry: narrow screen', () => {
  it('below 768 px the cart slides in from its round button and the overlay closes it', async () => {
    await s.page.setViewportSize({ width: 600, height: 800 });
    await openPos(s, site, tokens.cashier1);
    await card(s.page, 'Idli').click();
    const panel = s.page.getByTestId('cart-panel');
    const inView = async () => {
      const box = await panel.boundingBox();
      return box !== null && box.x < 600;
    };
    await expect.poll(inView).toBe(false);
    const fab = s.page.getByTestId('cart-fab');
    expect(await fab.textContent()).toContain('1');
    await fab.click();
    await expect.poll(inView).toBe(true);
    await s.page.getByTestId('overlay').click({ position: { x: 10, y: 10 } });
    await expect.poll(inView).toBe(false);
    // Two product columns at this width.
    const columns = await s.page
      .getByTestId('product-grid')
      .evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);
    expect(columns).toBe(2);
  });
});

describe('order entry: a long category', () => {
  const drawnIds = () =>
    s.page
      .getByTestId('product-card')
      .evaluateAll((cards) => cards.map((c) => Number(c.getAttribute('data-product-id'))));

  it('draws the cards a window at a time, as they are tabbed through or scrolled to', async () => {
    const ids = await seedLongCategory(service, passwords.admin, 130);
    await openPos(s, site, tokens.cashier1);
    expect(await s.page.getByTestId('products-heading').textContent()).toContain('Long Menu');
    expect(await s.page.getByTestId('products-count').textContent()).toBe('130 Products');
    const first = await drawnIds();
    expect(first.length).toBeLessThan(130);
    expect(first).toEqual(ids.slice(0, first.length));

    // The keyboard goes on from the last drawn card to the next product, not out of the grid.
    await s.page.locator(`[data-product-id="${first[first.length - 1]}"]`).focus();
    await s.page.keyboard.press('Tab');
    expect(
      await s.page.evaluate(() => document.activeElement?.getAttribute('data-product-id')),
    ).toBe(String(ids[first.length]));

    // Scrolling to the end draws every product, in the service's order; the last one adds.
    await s.page.mouse.move(400, 400);
    await expect
      .poll(async () => {
        await s.page.mouse.wheel(0, 4000);
        return (await drawnIds()).length;
      })
      .toBe(130);
    expect(await drawnIds()).toEqual(ids);
    await s.page.locator(`[data-product-id="${ids[129]}"]`).click();
    expect(await cartLines()).toBe(1);
  });
});
