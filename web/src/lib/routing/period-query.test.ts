import { describe, expect, it } from 'vitest';
import { address_with_period, period_in } from './period-query';

const at = (query: string) =>
  new URL(`morvenline://localhost/dash/demo/admin/monthlyreport${query}`);

describe('the period in a report screen’s address', () => {
  it.each([
    ['?month=2031-01', 'month', '2031-01'],
    ['?date=2031-05-10', 'date', '2031-05-10'],
    ['', 'month', null],
    ['?month=2031-1', 'month', null],
    ['?month=2031-01-05', 'month', null],
    ['?date=2031-05', 'date', null],
    ['?month=../x', 'month', null],
  ] as const)('%s: %s is %s', (query, key, period) => {
    expect(period_in(at(query), key)).toBe(period);
  });

  it('changes the address only when the period shown differs from what it says', () => {
    // Opened from the menu on this month: nothing to keep yet.
    expect(address_with_period(at(''), 'month', '2031-03', '2031-03')).toBeNull();
    expect(address_with_period(at('?month=2031-01'), 'month', '2031-01', '2031-03')).toBeNull();
    expect(address_with_period(at(''), 'month', '2031-01', '2031-03')?.search).toBe(
      '?month=2031-01',
    );
    expect(address_with_period(at('?month=2031-01'), 'month', '2031-03', '2031-03')?.search).toBe(
      '?month=2031-03',
    );
  });
});
