import { describe, expect, it } from 'vitest';
import { printable, printable_text } from './printable';

describe('printable texts of a bill', () => {
  it('gives each C0 character and DEL one space, and keeps every other character', () => {
    for (let code = 0; code < 0x20; code++)
      expect(printable_text(`a${String.fromCharCode(code)}b`), `U+${code}`).toBe('a b');
    expect(printable_text('a\u007fb')).toBe('a b');
    expect(printable_text('\t\r\n')).toBe('   ');
    // C1 characters, Tamil, the rupee sign and a character outside the basic plane stay.
    const kept = 'கட்டு ₹ \u0080\u009f 🍛 ~';
    expect(printable_text(kept)).toBe(kept);
  });

  it('reaches every text of a bill, however deep, and leaves the rest as it is', () => {
    const bill = {
      shop_name: 'Shop\u0007',
      address: ['1\u001b Road', 'Town'],
      order_items: [{ product_name_unicode: 'கட்டு\u0001V', quantity: 2, note: null }],
      is_reprint: true,
    };
    expect(printable(bill)).toEqual({
      shop_name: 'Shop ',
      address: ['1  Road', 'Town'],
      order_items: [{ product_name_unicode: 'கட்டு V', quantity: 2, note: null }],
      is_reprint: true,
    });
    expect(bill.shop_name).toBe('Shop\u0007');
  });
});
