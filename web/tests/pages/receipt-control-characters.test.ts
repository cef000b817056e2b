import { describe, expect, it } from 'vitest';
import { pageSession, service, site } from './support/page-session';
import { DEMO, SETTINGS_FILE, openWith } from './support/pages';
import { control } from './support/reference-service';
import { serviceCall } from './support/service-calls';
import { insertOrders, itemOf, openSignedIn } from './support/report-orders';

// The pictures of Tamil bills (drawn from the page with html2canvas) show a control character in
// a text as a space, as the printed text bill does: one space for each C0 character or DEL. So a
// name with control characters gives the very picture of the same name with spaces in their
// place, and not the one with a single space.

const s = pageSession({ patient: true, signIn: ['cashier1'] });
const { tokens } = s;

// The name with controls, the same with a space for each, and with one space for both.
const NAMES = ['கட்டு\u0001\u007fV', 'கட்டு  V', 'கட்டு V'];

const pictures = () =>
  s.native.callsOf('print_image_bill').map((call) => String(call.args.base64Image));

function expectSpaces(printed: string[]) {
  expect(printed).toHaveLength(NAMES.length);
  expect(printed[0] === printed[1], 'controls drawn as their spaces').toBe(true);
  expect(printed[1] === printed[2], 'two spaces drawn as one').toBe(false);
}

describe('control characters in the pictures of Tamil bills', () => {
  it('the Print Control Center draws each as a space', async () => {
    s.native.commands.set('print_image_bill', () => null);
    s.native.files.set(SETTINGS_FILE, {
      restaurant_settings: { main_printer_name: 'Front', main_printer_ip: '127.0.0.1' },
    });
    for (const [i, name] of NAMES.entries()) {
      const bill = {
        shop_name: 'Morvenline Harbour Cafe',
        address: ['4 Beach Road'],
        upi_id: '',
        default_print_lang: 'uni',
        order_number: '5',
        order_type: 'pickup',
        customer_name: 'Walk-in Customer',
        customer_phone: '',
        subtotal: '60.00',
        tax_amount: '0.00',
        discount_amount: '0.00',
        total_amount: '60.00',
        payment_method: 'cash',
        payment_status: 'paid',
        created_at: '2025-12-01 14:05:09',
        table_name: 'N/A',
        waiter_name: 'N/A',
        cashier_name: 'cashier1',
        is_reprint: true,
        order_items: [
          {
            product_id: '3',
            product_name: 'Bundle',
            product_name_unicode: name,
            quantity: 1,
            unit_price: '60.00',
            total_price: '60.00',
          },
        ],
        id: '5',
      };
      const query = encodeURIComponent(JSON.stringify(bill));
      await openWith(s.page, site, `/dash/${DEMO}/cashier/bill_print_preview?bill_data=${query}`, {
        local: { restaurant: DEMO },
      });
      await expect.poll(() => pictures().length, { timeout: 20_000 }).toBe(i + 1);
    }
    expectSpaces(pictures());
  });

  it("the cashier's reprint draws each as a space", async () => {
    const token = tokens.cashier1;
    const [id] = await insertOrders(service, [
      {
        created_at: '2029-11-20 12:00:00',
        total_amount: '60.00',
        customer_name: 'Walk-in Customer',
        items: [itemOf(3, 'Bundle', 1, '60.00', 'கட்டு')],
      },
    ]);
    const { orders } = await serviceCall<{ orders: { id: number; items: object[] }[] }>(
      service,
      token,
      'GET',
      'orders/2029-11-20',
    );
    const record = orders.find((o) => o.id === id)!;
    // The picture shows the moment it is drawn.
    await s.page.clock.setFixedTime(new Date('2029-11-20T12:30:00'));
    s.native.commands.set('ping_printer', () => true);
    s.native.commands.set('print_image_bill', () => null);
    s.native.files.set(SETTINGS_FILE, {
      restaurant_settings: {
        main_printer_ip: '127.0.0.1',
        main_printer_port: '9100',
        default_print_lang: 'uni',
      },
    });
    await openSignedIn(s.page, site, `/dash/${DEMO}/cashier/dailyreport`, 'cashier', token);
    await s.page.getByTestId('list-heading').waitFor();
    // The same bill each time, with the item's Tamil name as given: served for a day of its own.
    for (const [i, name] of NAMES.entries()) {
      const date = `2029-11-2${i + 1}`;
      const items = record.items.map((item) => ({ ...item, product_name_tamil: name }));
      await control(service, 'fail-next', {
        status: 200,
        body: { status: true, message: 'Orders', orders: [{ ...record, items }] },
        path: `orders/${date}`,
      });
      await s.page.locator('input[type="date"]').fill(date);
      const row = s.page.locator(`[data-testid="bill-row"][data-id="${id}"]`);
      await row.waitFor();
      s.native.dialogAnswers.push(true);
      await row.getByRole('button', { name: 'Reprint' }).click();
      await expect.poll(() => pictures().length, { timeout: 20_000 }).toBe(i + 1);
    }
    expectSpaces(pictures());
  });
});
