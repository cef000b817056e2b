import { describe, expect, it } from 'vitest';
import { dashboardRedirect, signInRedirect } from './guards';

describe('sign-in guard', () => {
  it.each([
    [{ restaurant: null, userType: null }, '/'],
    [{ restaurant: null, userType: 'admin' }, '/'],
    [{ restaurant: 'demo', userType: null }, null],
    [{ restaurant: 'demo', userType: 'admin' }, '/dash/demo/admin/home'],
    [{ restaurant: 'demo', userType: 'waiter' }, '/dash/demo/waiter/home'],
  ])('%j -> %s', (state, target) => {
    expect(signInRedirect('/login', state)).toBe(target);
  });
});

describe('dashboard guard', () => {
  it.each([
    [{ restaurant: null, userType: null }, '/login'],
    // A window opened by a page: the restaurant alone lets it in.
    [{ restaurant: 'demo', userType: null }, null],
    [{ restaurant: null, userType: 'cashier' }, null],
    [{ restaurant: 'demo', userType: 'cashier' }, null],
  ])('%j -> %s', (state, target) => {
    expect(dashboardRedirect('/dash/demo/cashier/home', state)).toBe(target);
  });
});
