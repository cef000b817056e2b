import { describe, expect, it } from 'vitest';
import type { OrderRecord } from '$lib/api/records';
import { pos_settings } from '$lib/pos/settings';
import { completed_bill, order_draft, order_payload } from './new-order';
import { ist_order_stamp } from './order-stamp';
import { choose_printer } from './printer-choice';
import { build_reprint_bill } from './reprint-bill';
import { line, product, screenOrder } from './test-orders';

const newBill = (overrides: Parameters<typeof screenOrder>[0] = {}, orderId: unknown = 42) => {
  const order = screenOrder(overrides);
  const draft = order_draft(order);
  return {
    bill: completed_bill(draft, orderId as number),
    payload: order_payload(draft, order.settings),
  };
};

describe('printer choice', () => {
  it.each([
    [
      'pickup with parcel ip and port',
      'pickup',
      { parcel_printer_ip: '10.0.0.9', parcel_printer_port: '9101' },
      ['10.0.0.9', 9101],
    ],
    [
      'pickup with parcel ip only',
      'pickup',
      { parcel_printer_ip: '10.0.0.9' },
      ['127.0.0.1', 9100],
    ],
    [
      'dining with a parcel printer',
      'dining',
      { parcel_printer_ip: '10.0.0.9', parcel_printer_port: 9101 },
      ['127.0.0.1', 9100],
    ],
  ])('%s', (_name, type, parcel, [ip, port]) => {
    const settings = pos_settings({ main_printer_ip: '127.0.0.1', ...parcel });
    expect(choose_printer(type, settings)).toEqual({ ip, port });
    const { bill } = newBill({ order_type: type, settings });
    expect([bill.target_printer_ip, bill.target_printer_port]).toEqual([ip, port]);
  });

  it('falls back to 192.168.0.200:9100 when the settings hold no printer at all', () => {
    const settings = pos_settings({
      main_printer_ip: null as unknown as string,
      main_printer_port: '',
    });
    expect(choose_printer('dining', settings)).toEqual({ ip: '192.168.0.200', port: 9100 });
  });
});

describe('new order bill and body', () => {
  it('fills the bill from the cart and the choices, numbered by the service', () => {
    const { bill } = newBill({
      table_id: 5,
      waiter_id: 2,
      client_id: 7,
      payment_method: 'UPI',
      payment_status: 'pending',
    });
    expect(bill).toMatchObject({
      order_number: '42',
      id: '42',
      seating_table_id: '5',
      waiter_id: '2',
      client_id: '7',
      table_name: 'T5',
      waiter_name: 'Meena',
      customer_name: 'Anand',
      customer_phone: '9876543210',
      cashier_id: 'cashier1',
      cashier_name: 'cashier1',
      subtotal: '190.00',
      total_amount: '190.00',
      tax_amount: '0.00',
      discount_amount: '0.00',
      payment_method: 'upi',
      payment_status: 'pending',
      order_status: 'new',
      created_at: '2026-01-05 02:05:09 PM',
      is_reprint: false,
      order_source: 'own',
      main_printer_port: 9100,
      parcel_printer_port: null,
    });
    expect(bill.order_items).toEqual([
      {
        product_id: '3',
        product_name: 'Masala Dosa',
        product_name_unicode: 'மசாலா தோசை',
        quantity: 2,
        unit_price: '80.00',
        gst_amount: '0.00',
        total_price: '160.00',
        item_status: 'pending',
        notes: null,
      },
      expect.objectContaining({
        product_id: '12',
        product_name_unicode: null,
        total_price: '30.00',
      }),
    ]);
  });

  it('a paid order is ready, and so are its items', () => {
    const { bill } = newBill();
    expect(bill.order_status).toBe('ready');
    expect(bill.order_items.map((i) => i.item_status)).toEqual(['ready', 'ready']);
  });

  it('table 1 means no table; its name comes from the list when there is one', () => {
    expect(newBill().bill).toMatchObject({ seating_table_id: null, table_name: 'Counter' });
    expect(newBill({ tables: [] }).bill).toMatchObject({
      seating_table_id: null,
      table_name: 'Walk in',
    });
    expect(newBill().payload.seating_table_id).toBeNull();
  });

  it('a walk-in or unnamed customer is "Walk in"', () => {
    expect(newBill().bill).toMatchObject({
      customer_name: 'Walk in',
      customer_phone: '',
      client_id: null,
    });
    expect(newBill({ client_id: 8 }).bill.customer_name).toBe('Walk in');
    expect(newBill({ client_id: 99 }).bill.customer_name).toBe('Walk in');
  });

  it('without a UPI id: a note for the QR text and no upi_id on the bill', () => {
    const { bill, payload } = newBill();
    expect(bill.qr_data).toBe('No UPI ID configured for QR: Order ID 42');
    expect(bill.upi_id).toBeNull();
    expect(payload.qr_data).toBe('No UPI ID configured for QR');
    expect(payload.upi_id).toBe('');
  });

  it('with a UPI id: the payment link with the encoded shop name and the order', () => {
    const settings = pos_settings({ shop_name: 'Demo & Sons Cafe', upi_id: 'demo@upi' });
    const { bill, payload } = newBill({
      settings,
      cart: [line(product(1, 'X', '120.50'), 2)],
      subtotal: 241,
    });
    expect(bill.qr_data).toBe(
      'upi://pay?pa=demo@upi&pn=Demo%20%26%20Sons%20Cafe&am=241.00&tn=Order ID : 42&cu=INR',
    );
    expect(payload.qr_data).toBe(
      'upi://pay?pa=demo@upi&pn=Demo%20%26%20Sons%20Cafe&am=241.00&cu=INR',
    );
    expect(bill.order_items[0]).toMatchObject({ unit_price: '120.50', total_price: '241.00' });
  });

  it('address: lines on the bill, one text in the body', () => {
    const settings = pos_settings({ shop_address: '12 Main Road\n\nChennai 600001' });
    const { bill, payload } = newBill({ settings });
    expect(bill.address).toEqual(['12 Main Road', 'Chennai 600001']);
    expect(payload.address).toBe('12 Main Road, , Chennai 600001');
    expect(newBill().bill.address).toEqual([]);
    expect(newBill().payload.address).toBeNull();
  });

  it('the body leaves out the print routing and keeps the service ids', () => {
    const { payload } = newBill({ table_id: 5, waiter_id: 2, client_id: 7 });
    for (const key of ['target_printer_ip', 'target_printer_port', 'default_print_lang'])
      expect(payload).not.toHaveProperty(key);
    expect(payload).toMatchObject({
      id: null,
      order_number: null,
      seating_table_id: 5,
      waiter_id: 2,
      client_id: 7,
      is_reprint: false,
    });
    expect(payload.order_items[0]).not.toHaveProperty('product_name_unicode');
    expect(payload.order_items[0].product_id).toBe(3);
  });

  it('an answer without order_id numbers the bill "0"', () => {
    const { bill } = newBill({}, null);
    expect([bill.id, bill.order_number]).toEqual(['0', '0']);
  });
});

describe('order stamp', () => {
  it.each([
    ['2026-01-05T08:35:09Z', '2026-01-05 02:05:09 PM'],
    ['2026-01-04T18:30:00Z', '2026-01-05 12:00:00 AM'],
    ['2026-01-05T06:30:00Z', '2026-01-05 12:00:00 PM'],
    ['2025-12-31T20:00:01Z', '2026-01-01 01:30:01 AM'],
  ])('%s is %s in India', (utc, stamp) => {
    expect(ist_order_stamp(new Date(utc))).toBe(stamp);
  });
});

const record = (extra: Partial<OrderRecord> = {}): OrderRecord => ({
  id: 17,
  order_number: 'ORD-0017',
  order_status: 'completed',
  order_type: 'pickup',
  order_source: 'own',
  payment_method: 'upi',
  payment_status: 'paid',
  total_amount: '150.00',
  subtotal: '0',
  tax_amount: 'x',
  discount_amount: 5,
  created_at: '2025-12-01 19:05:00',
  items: [
    {
      id: 1,
      product_id: 7,
      product_name: 'Meals',
      product_name_tamil: 'சாப்பாடு',
      quantity: '2',
      unit_price: '75',
      gst_amount: '0',
      total_price: '150',
    },
    {
      id: 2,
      product_name: '',
      quantity: 'many',
      unit_price: 'n/a',
      gst_amount: '',
      total_price: '0',
    } as never,
  ],
  ...extra,
});

describe('reprint bill', () => {
  const settings = { main_printer_ip: '127.0.0.1', main_printer_port: '9100', upi_id: '' };

  it('fills a stored order with the fallbacks of a reprint', () => {
    const bill = build_reprint_bill(record(), settings, 'cashier1');
    expect(bill).toMatchObject({
      shop_name: 'Morvenline Restaurant',
      default_print_lang: 'en',
      target_printer_ip: '127.0.0.1',
      target_printer_port: 9100,
      order_number: '17',
      id: '17',
      subtotal: '150.00',
      tax_amount: '0.00',
      discount_amount: '5.00',
      total_amount: '150.00',
      customer_name: 'Walk-in Customer',
      table_name: 'Walk-in',
      waiter_name: 'N/A',
      cashier_id: '0',
      cashier_name: 'cashier1',
      upi_id: null,
      is_reprint: true,
      seating_table_id: null,
      parcel_printer_ip: null,
    });
    expect(bill.qr_data).toBe(
      'upi://pay?pn=Morvenline%20Restaurant&am=150.00&tn=Order ID : 17&cu=INR',
    );
    expect(bill.order_items[0]).toEqual({
      product_id: '7',
      product_name: 'Meals',
      product_name_unicode: 'சாப்பாடு',
      quantity: 2,
      unit_price: '75.00',
      gst_amount: '0.00',
      total_price: '150.00',
      item_status: 'completed',
      notes: null,
    });
    expect(bill.order_items[1]).toMatchObject({
      product_id: null,
      product_name: 'Unknown Item',
      quantity: 1,
      unit_price: '0.00',
    });
  });

  it.each(['uni', 'TAMIL'])('print language %s takes the Tamil names', (lang) => {
    const bill = build_reprint_bill(record(), { ...settings, default_print_lang: lang });
    expect(bill.order_items[0].product_name).toBe('சாப்பாடு');
  });

  it('a record without items gives an empty list', () => {
    expect(build_reprint_bill(record({ items: null }), settings).order_items).toEqual([]);
  });

  it('names the cashier of the record when it has one', () => {
    const bill = build_reprint_bill(
      record({ cashier_username: 'anu', cashier_id: 4 }),
      settings,
      'x',
    );
    expect([bill.cashier_name, bill.cashier_id]).toEqual(['anu', '4']);
    expect(build_reprint_bill(record(), null, null).cashier_name).toBe('Cashier');
  });
});
