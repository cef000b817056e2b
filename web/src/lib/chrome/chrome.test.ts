import { describe, expect, it } from 'vitest';
import { CASHIER_LINKS, isHighlighted } from './cashier-links';
import { clockFace } from './clock';

describe('cashier clock', () => {
  it.each([
    ['23:05:09', { hours: '11', minutes: '05', seconds: '09', period: 'PM' }],
    ['00:00:00', { hours: '12', minutes: '00', seconds: '00', period: 'AM' }],
    ['11:59:59', { hours: '11', minutes: '59', seconds: '59', period: 'AM' }],
    ['12:00:00', { hours: '12', minutes: '00', seconds: '00', period: 'PM' }],
    ['13:07:30', { hours: '1', minutes: '07', seconds: '30', period: 'PM' }],
    ['09:30:05', { hours: '9', minutes: '30', seconds: '05', period: 'AM' }],
  ])('%s', (time, face) => {
    expect(clockFace(new Date(`2026-01-05T${time}`))).toMatchObject(face);
  });

  it('shows the short US date in capitals', () => {
    expect(clockFace(new Date('2026-01-05T10:00:00')).date).toBe('MON, JAN 5');
    expect(clockFace(new Date('2026-12-31T10:00:00')).date).toBe('THU, DEC 31');
  });
});

describe('cashier top bar', () => {
  const highlighted = (path: string) =>
    CASHIER_LINKS.filter((link) => isHighlighted(path, link)).map((link) => link.label);

  it.each([
    ['/dash/demo/cashier/home', ['POS']],
    ['/dash/demo/cashier/clients', ['Clients']],
    ['/dash/demo/cashier/dailyreport', ['Daily Report']],
    ['/dash/demo/cashier/daily_products_sales', ['Product Sales']],
    ['/dash/demo/cashier/monthlyreport', ['Monthly Sales']],
    ['/dash/demo/cashier/printer', []],
  ])('on %s highlights %j', (path, labels) => {
    expect(highlighted(path)).toEqual(labels);
  });
});
