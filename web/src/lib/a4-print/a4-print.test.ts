import { describe, expect, it } from 'vitest';
import type { OrderRecord } from '$lib/api/records';
import { bill_row, collection_totals } from './daily-payments';
import { phoneLine } from './identity';
import { day_cells, payment_day, summary_of } from './monthly-payments';
import { print_time } from './print-time';
import { sheets, twoDigits } from './sheets';

const bill = (fields: Partial<OrderRecord>) =>
  ({
    id: 1,
    order_status: 'completed',
    payment_method: 'cash',
    total_amount: '0',
    ...fields,
  }) as OrderRecord;

describe('collection_totals', () => {
  it('counts every bill that is not cancelled, by payment method', () => {
    const totals = collection_totals([
      bill({ payment_method: 'cash', payment_status: 'pending', total_amount: '100.00' }),
      bill({ payment_method: 'upi', total_amount: '50.50' }),
      bill({ payment_method: 'qr', total_amount: 10 }),
      bill({ payment_method: 'pg', total_amount: '200' }),
      bill({ payment_method: 'cash', order_status: 'cancelled', total_amount: '999' }),
      bill({ payment_method: 'Cash', total_amount: 'n/a' }),
      bill({ payment_method: 'Cash', total_amount: '1' }),
    ]);
    expect(totals).toEqual({ total: 361.5, cash: 100, qr: 60.5 });
  });
});

describe('bill_row', () => {
  it.each([
    [
      bill({
        id: 7,
        order_type: 'dining',
        total_amount: '220.00',
        payment_method: 'upi',
        created_at: '2025-12-01 12:15:00',
      }),
      {
        billId: 'QBN-7',
        status: 'Fullfilled',
        type: 'dining',
        amount: '₹ 220.00 - upi',
        createdAt: '2025-12-01 12:15:00',
        cancelled: false,
      },
    ],
    [
      bill({
        id: 8,
        order_status: 'cancelled',
        order_type: '',
        total_amount: 5,
        payment_method: 'cash',
      }),
      { billId: 'QBN-8', status: 'Cancelled', type: 'N/A', amount: '₹ 5 - cash', cancelled: true },
    ],
  ])('%#', (b, cells) => {
    expect(bill_row(b, 3)).toMatchObject({ position: 3, ...cells });
  });
});

describe('monthly day cells', () => {
  it('cash and QR in shortest form, the total of both with two decimals', () => {
    const day = payment_day({
      order_date: '2025-12-01',
      cash_amount: '1500.00',
      qr_amount: '250.50',
      total_amount: '9',
    });
    expect(day_cells(day)).toEqual({
      date: '2025-12-01',
      cash: '1500',
      qr: '250.5',
      total: '1750.50',
    });
  });

  it('the summary is used as sent, or added up from the days', () => {
    const days = [
      payment_day({
        order_date: 'a',
        cash_amount: '1500.00',
        qr_amount: '250.50',
        total_amount: 0,
      }),
      payment_day({ order_date: 'b', cash_amount: 0.1, qr_amount: 0.2, total_amount: 0 }),
    ];
    const sent = {
      total_monthly_cash: '1',
      total_monthly_qr_amount: 2,
      total_monthly_amount: '3.000',
    };
    expect(summary_of(days, sent)).toBe(sent);
    expect(summary_of(days, undefined)).toEqual({
      total_monthly_cash: '1500.10',
      total_monthly_qr_amount: '250.70',
      total_monthly_amount: '1750.80',
    });
  });
});

describe('sheets', () => {
  it.each([
    [0, []],
    [20, [20]],
    [21, [20, 1]],
    [41, [20, 20, 1]],
  ])('%d rows make sheets of %j', (n, sizes) => {
    const split = sheets(Array.from({ length: n }, (_, i) => i));
    expect(split.map((s) => s.rows.length)).toEqual(sizes);
    expect(split.map((s) => s.page)).toEqual(sizes.map((_, i) => i + 1));
    expect(split.map((s) => s.offset)).toEqual(sizes.map((_, i) => i * 20));
  });

  it('page numbers have at least two digits', () => {
    expect([1, 9, 10, 123].map(twoDigits)).toEqual(['01', '09', '10', '123']);
  });
});

describe('print_time', () => {
  it.each([
    [new Date(2025, 11, 14, 18, 30), '14 Dec 2025, 06:30 pm'],
    [new Date(2026, 0, 5, 0, 7), '05 Jan 2026, 12:07 am'],
    [new Date(2026, 8, 9, 12, 0), '09 Sep 2026, 12:00 pm'],
    [new Date(2026, 8, 9, 11, 59), '09 Sep 2026, 11:59 am'],
  ])('%s', (at, text) => {
    expect(print_time(at)).toBe(text);
  });
});

describe('phoneLine', () => {
  it('joins the numbers with " / "', () => {
    expect(phoneLine('1, 2 ,3')).toBe('Ph: 1 / 2 / 3');
  });
});
