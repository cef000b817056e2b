import type { Product } from '$lib/api/records';
import type { CartLine } from '$lib/pos/cart';
import { pos_settings } from '$lib/pos/settings';
import type { ScreenOrder } from './new-order';

// Screen states for the bill tests.

export const product = (id: number, name: string, price: number | string, extra = {}): Product => ({
  id,
  name,
  category_id: 1,
  name_unicode: null,
  original_price: price,
  gst_percentage: 0,
  current_price: price,
  is_veg: 1,
  is_available: 1,
  image_url: null,
  preparation_time: '10',
  ...extra,
});

export const line = (p: Product, quantity: number): CartLine => ({ ...p, quantity });

export function screenOrder(overrides: Partial<ScreenOrder> = {}): ScreenOrder {
  const cart = overrides.cart ?? [
    line(product(3, 'Masala Dosa', '80.00', { name_unicode: 'மசாலா தோசை' }), 2),
    line(product(12, 'Filter Coffee', 30), 1),
  ];
  return {
    settings: pos_settings({ shop_name: 'Demo & Sons', upi_id: '', main_printer_ip: '127.0.0.1' }),
    cart,
    subtotal: 190,
    order_type: 'dining',
    table_id: 1,
    waiter_id: null,
    client_id: null,
    payment_method: 'cash',
    payment_status: 'paid',
    order_stamp: '2026-01-05 02:05:09 PM',
    tables: [
      { id: 1, name: 'Counter' },
      { id: 5, name: 'T5', status: 'occupied' },
    ],
    waiters: [
      { id: 1, name: 'Ravi' },
      { id: 2, name: 'Meena' },
    ],
    clients: [
      { id: 7, name: 'Anand', phone: 9876543210 },
      { id: 8, name: null, phone: '' },
    ],
    username: 'cashier1',
    ...overrides,
  };
}
