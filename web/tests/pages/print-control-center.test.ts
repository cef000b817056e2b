import { describe, expect, it } from 'vitest';
import { pageSession, site } from './support/page-session';
import { DEMO, SETTINGS_FILE, openWith } from './support/pages';

const s = pageSession({ patient: true });

const bill = {
  shop_name: 'Morvenline Demo Restaurant',
  address: ['12 Temple Street', 'Mylapore'],
  upi_id: 'demo@upi',
  default_print_lang: 'uni',
  target_printer_ip: '127.0.0.1',
  target_printer_port: 9100,
  order_number: '17',
  order_type: 'pickup',
  order_source: 'own',
  seating_table_id: null,
  client_id: null,
  waiter_id: null,
  cashier_id: '0',
  customer_name: 'Walk-in Customer',
  customer_phone: '',
  third_party_name: '',
  subtotal: '150.00',
  tax_amount: '0.00',
  discount_amount: '10.00',
  total_amount: '140.00',
  payment_method: 'upi',
  qr_data: 'upi://pay?pn=x&am=140.00&tn=Order ID : 17&cu=INR',
  payment_status: 'paid',
  order_status: 'completed',
  created_at: '2025-12-01 14:05:09',
  table_name: 'T4',
  waiter_name: 'N/A',
  cashier_name: '100% cashier',
  is_reprint: true,
  order_items: [
    {
      product_id: '7',
      product_name: 'South Indian Meals',
      product_name_unicode: 'சாப்பாடு',
      quantity: 1,
      unit_price: '150.00',
      gst_amount: '0.00',
      total_price: '150.00',
      item_status: 'completed',
      notes: null,
    },
  ],
  main_printer_ip: '127.0.0.1',
  main_printer_port: 9100,
  parcel_printer_ip: null,
  parcel_printer_port: null,
  kitchen_printer_ip: null,
  kitchen_printer_port: null,
  id: '17',
};

const printers = {
  main_printer_name: 'Front',
  main_printer_ip: '127.0.0.1',
  main_printer_port: '9100',
  parcel_printer_name: '',
  parcel_printer_ip: '127.0.0.2',
  parcel_printer_port: 9101,
  kitchen_printer_ip: '',
};

async function openCenter(
  query: string | null,
  settings: Record<string, unknown> | null = printers,
): Promise<void> {
  if (settings) s.native.files.set(SETTINGS_FILE, { restaurant_settings: settings });
  const path = `/dash/${DEMO}/cashier/bill_print_preview${query === null ? '' : `?bill_data=${query}`}`;
  await s.page.addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { __toasts: string[] }).__toasts = seen;
    new MutationObserver(() => {
      for (const el of document.querySelectorAll('[data-sonner-toast]')) {
        const text = (el.textContent ?? '').trim();
        if (text && !seen.includes(text)) seen.push(text);
      }
    }).observe(document, { childList: true, subtree: true, characterData: true });
  });
  await openWith(s.page, site, path, { local: { restaurant: DEMO } });
  await s.page.getByRole('heading', { name: 'Print Control Center' }).waitFor();
}
const toasts = () =>
  s.page.evaluate(() => (window as unknown as { __toasts?: string[] }).__toasts ?? []);
const encoded = (value: unknown) => encodeURIComponent(JSON.stringify(value));

/**
 * The ink of a picture, row by row: runs of rows that hold dark pixels ("bands": a line of text or a
 * rule) and the rows that are dark across most of the width (the rules between the blocks).
 */
async function inkBands(pngBase64: string) {
  return s.page.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const g = canvas.getContext('2d')!;
    g.fillStyle = '#fff';
    g.fillRect(0, 0, img.width, img.height);
    g.drawImage(img, 0, 0);
    const { data } = g.getImageData(0, 0, img.width, img.height);
    const rows = new Array<number>(img.height).fill(0);
    for (let i = 0; i < data.length; i += 4)
      if (data[i] + data[i + 1] + data[i + 2] < 3 * 128) rows[Math.floor(i / 4 / img.width)]++;
    const rule = (y: number) => rows[y] > img.width * 0.85;
    const bands: { top: number; bottom: number; rule: boolean; mixed: boolean }[] = [];
    for (let y = 0; y < img.height; y++) {
      if (rows[y] === 0) continue;
      const top = y;
      while (y + 1 < img.height && rows[y + 1] > 0) y++;
      const rules = Array.from({ length: y - top + 1 }, (_, k) => rule(top + k));
      bands.push({
        top,
        bottom: y,
        rule: rules.some(Boolean),
        // A rule and a text in one run of inked rows: the text lies on the rule.
        mixed: rules.some(Boolean) && !rules.every(Boolean),
      });
    }
    return { width: img.width, height: img.height, bands };
  }, pngBase64);
}

describe('Print Control Center', () => {
  it('draws the bill, prints it once on opening on the first printer, then asks to close', async () => {
    s.native.commands.set('print_image_bill', () => null);
    await openCenter(encoded(bill));
    await expect
      .poll(() => s.native.callsOf('print_image_bill').length, { timeout: 20_000 })
      .toBe(1);
    const args = s.native.callsOf('print_image_bill')[0].args;
    expect(args).toMatchObject({ ip: '127.0.0.1', port: 9100, width: 576, resolution: 203 });
    const png = Buffer.from(String(args.base64Image), 'base64');
    expect(png.subarray(1, 4).toString()).toBe('PNG');
    expect(png.readUInt32BE(16)).toBe(576);
    await expect.poll(toasts).toContain('Sent to printer!');
    await expect.poll(() => s.native.callsOf('plugin:window|close').length).toBe(1);
    expect(s.native.callsOf('plugin:window|close')[0].args).toEqual({ label: 'main' });

    const text = (await s.page.locator('#thermal-bill-print').innerText()).replace(/\s+/g, ' ');
    expect(text).toContain('எண்: 17 (பார்சல்)');
    expect(text).toContain('நேரம்: 2025-12-01 2:05:09 PM');
    expect(text).not.toContain('மேசை');
    expect(text).toContain('சாப்பாடு');
    expect(text).toContain('1 x Rs 150.00');
    expect(text).toContain('தள்ளுபடி: - Rs 10.00');
    expect(text).toContain('காசாளர்: 100% cashier');
    expect(text).toContain('--- Customer Copy ---');
    expect(text).toContain('UPI ID: demo@upi');
    expect(text).not.toContain('Phone:');
    expect(await s.page.getByTestId('pcc-order-id').textContent()).toBe('17');
    expect(await s.page.getByTestId('pcc-total').textContent()).toBe('₹140.00');
    const list = await s.page.getByTestId('pcc-printers').innerText();
    expect(list.replace(/\s+/g, ' ')).toBe('Front 127.0.0.1:9100 Parcel 127.0.0.2:9101');
  });

  it('the printed picture puts every text where the page shows it, clear of the rules', async () => {
    s.native.commands.set('print_image_bill', () => null);
    await s.page.setViewportSize({ width: 1280, height: 2400 });
    const full = {
      ...bill,
      order_type: 'dining',
      waiter_name: 'Lakshmi',
      customer_name: 'Meena',
      customer_phone: '9876543210',
      tax_amount: '7.50',
      order_items: [
        bill.order_items[0],
        {
          ...bill.order_items[0],
          product_id: '8',
          product_name: 'Tea',
          product_name_unicode: 'டீ',
          quantity: 2,
          unit_price: '25.00',
          total_price: '50.00',
        },
      ],
    };
    await openCenter(encoded(full));
    await expect
      .poll(() => s.native.callsOf('print_image_bill').length, { timeout: 20_000 })
      .toBe(1);
    const printed = await inkBands(
      String(s.native.callsOf('print_image_bill')[0].args.base64Image),
    );
    const shown = await inkBands(
      (await s.page.locator('#thermal-bill-print').screenshot()).toString('base64'),
    );
    expect(printed.width).toBe(576);
    expect(shown.width).toBe(576);
    // The page itself keeps every text off the rules; so must the picture.
    expect(shown.bands.filter((b) => b.mixed)).toEqual([]);
    expect(printed.bands.filter((b) => b.mixed)).toEqual([]);
    // Line for line, the picture's texts and rules lie at the rows the page shows them at.
    const outline = (bands: typeof shown.bands) => bands.map((b) => [b.top, b.bottom, b.rule]);
    expect(printed.bands.length).toBe(shown.bands.length);
    printed.bands.forEach((band, i) => {
      const seen = shown.bands[i];
      expect(
        [band.rule, Math.abs(band.top - seen.top) <= 2, Math.abs(band.bottom - seen.bottom) <= 2],
        JSON.stringify({ printed: outline(printed.bands), shown: outline(shown.bands) }),
      ).toEqual([seen.rule, true, true]);
    });
  });

  it('a failed print stays open; another printer at 300 dpi prints 848 pixels wide', async () => {
    s.native.failNext.set('print_image_bill', 'Print failed: Network("Connection refused")');
    s.native.commands.set('print_image_bill', () => null);
    const dining = {
      ...bill,
      order_type: 'dining',
      waiter_name: 'Lakshmi',
      payment_method: 'cash',
    };
    await openCenter(encoded(dining));
    await expect
      .poll(toasts, { timeout: 20_000 })
      .toContain('Print failed: Print failed: Network("Connection refused")');
    expect(s.native.callsOf('plugin:window|close')).toHaveLength(0);
    const text = (await s.page.locator('#thermal-bill-print').innerText()).replace(/\s+/g, ' ');
    expect(text).toContain('மேசை: T4 [ Lakshmi ]');
    expect(text).not.toContain('UPI ID');

    await s.page.getByRole('button', { name: /Parcel/ }).click();
    await s.page.getByLabel('Preview DPI').selectOption('300');
    expect(await s.page.getByTestId('pcc-paper').textContent()).toBe(
      'Paper: 78mm | DPI: 300 | Scale: 100%',
    );
    await s.page.getByRole('button', { name: '🖨️ Print to Parcel' }).click();
    await expect.poll(() => s.native.callsOf('print_image_bill').length).toBe(2);
    const args = s.native.callsOf('print_image_bill')[1].args;
    expect(args).toMatchObject({ ip: '127.0.0.2', port: 9101, width: 848, resolution: 300 });
    expect(Buffer.from(String(args.base64Image), 'base64').readUInt32BE(16)).toBe(848);
  });

  it('without printers nothing prints and the button stays disabled', async () => {
    await openCenter(encoded(bill), { main_printer_ip: '' });
    await expect
      .poll(toasts)
      .toContain('No printer is selected for automatic print. Select manually.');
    expect(await s.page.getByRole('button', { name: '🖨️ Print to Printer' }).isDisabled()).toBe(
      true,
    );
    expect(s.native.callsOf('print_image_bill')).toHaveLength(0);
  });

  it.each([
    ['no bill_data', null, 'No bill data provided.'],
    ['bill_data that is not JSON', 'not-json', 'Failed to load bill data/settings.'],
  ])('%s shows the error box', async (_name, query, message) => {
    await openCenter(query);
    const box = s.page.getByRole('alert');
    await box.waitFor();
    expect(await box.textContent()).toContain(message);
    expect(await s.page.getByTestId('pcc-order-id').textContent()).toBe('N/A');
    await box.getByRole('button', { name: 'Close' }).click();
    await expect.poll(() => s.native.callsOf('plugin:window|close').length).toBe(1);
    expect(s.native.callsOf('print_image_bill')).toHaveLength(0);
  });
});
