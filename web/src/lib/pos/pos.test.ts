import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Category } from '$lib/api/records';
import { product } from '$lib/billing/test-orders';
import { installBridgeDouble, type InstalledDouble } from '$lib/native/double/install';
import { SETTINGS_FILE, SETTINGS_KEY } from '$lib/settings/settings-store';
import { add_to_cart, decrease_line, increase_line, remove_line, subtotal_of } from './cart';
import {
  activeCategories,
  cycle_order_type,
  next_waiter,
  productsShown,
  searchClients,
  searchTables,
  set_payment_method,
  set_payment_status,
  throttle,
} from './choices';
import { pos_settings, read_pos_settings } from './settings';
import { POS_KEYS, register_pos_shortcuts, type PosKeyActions } from './shortcuts';

describe('cart', () => {
  it('keeps one line per product in the order of first addition', () => {
    const idli = product(1, 'Idli', '40.00');
    const vada = product(5, 'Vada', 30);
    let cart = add_to_cart([], idli);
    cart = add_to_cart(cart, vada);
    cart = add_to_cart(cart, idli);
    cart = add_to_cart(cart, idli);
    expect(cart.map((l) => [l.id, l.quantity])).toEqual([
      [1, 3],
      [5, 1],
    ]);
    expect(subtotal_of(cart)).toBe(150);
    expect(decrease_line(cart, 5).map((l) => l.id)).toEqual([1]);
    expect(increase_line(cart, 5)[1].quantity).toBe(2);
    expect(remove_line(cart, 1).map((l) => l.id)).toEqual([5]);
    expect(decrease_line(cart, 99)).toEqual(cart);
  });

  it.each([120.5, '120.50'])('a price of %j twice adds 241', (price) => {
    const p = product(1, 'X', price);
    expect(subtotal_of(add_to_cart(add_to_cart([], p), p)).toFixed(2)).toBe('241.00');
  });
});

describe('payment', () => {
  it('a method pays; pending is cash; paid keeps the method or falls back to cash', () => {
    expect(set_payment_method({ method: 'cash', status: 'pending' }, 'upi')).toEqual({
      method: 'upi',
      status: 'paid',
    });
    expect(set_payment_status({ method: 'pg', status: 'paid' }, 'pending')).toEqual({
      method: 'cash',
      status: 'pending',
    });
    expect(set_payment_status({ method: 'pg', status: 'pending' }, 'paid')).toEqual({
      method: 'pg',
      status: 'paid',
    });
    expect(set_payment_status({ method: '', status: 'pending' }, 'paid').method).toBe('cash');
  });
});

describe('choices', () => {
  const waiters = [
    { id: 1, name: 'A' },
    { id: 2, name: 'B' },
  ];
  it.each([
    [null, 'A'],
    [1, 'B'],
    [2, 'A'],
    [77, 'A'],
  ])('after waiter %j comes %s', (current, name) => {
    expect(next_waiter(waiters, current)?.name).toBe(name);
  });
  it('no waiters, no choice', () => expect(next_waiter([], null)).toBeNull());

  it.each([
    ['dining', 'delivery'],
    ['delivery', 'pickup'],
    ['pickup', 'dining'],
    [' Delivery ', 'pickup'],
    ['', 'delivery'],
    ['takeaway', 'dining'],
  ])('order type %j -> %s', (from, to) => expect(cycle_order_type(from)).toBe(to));

  it('shows only categories active as the number 1 and products available as the number 1', () => {
    const categories = [
      { id: 1, name: 'A', image_url: '', is_active: 1, products: [product(1, 'p', 1)] },
      { id: 2, name: 'B', image_url: '', is_active: '1' },
      { id: 3, name: 'C', image_url: '', is_active: true },
      {
        id: 4,
        name: 'D',
        image_url: '',
        is_active: 1,
        products: [
          product(2, 'q', 1, { is_available: 0 }),
          product(3, 'r', 1, { is_available: true }),
        ],
      },
    ] as Category[];
    expect(activeCategories(categories).map((c) => c.name)).toEqual(['A', 'D']);
    expect(productsShown(categories, 'D')).toEqual([]);
    expect(productsShown(categories, 'A')).toHaveLength(1);
    expect(productsShown(categories, '')).toEqual([]);
  });

  it('searches names in any case and phones as typed', () => {
    const clients = [
      { id: 1, name: 'Arun Kumar', phone: '9840012345' },
      { id: 2, name: null, phone: 9500056789 as unknown as string },
      { id: 3, name: 'Priya', phone: null as unknown as string },
    ];
    expect(searchClients(clients, '  ')).toHaveLength(3);
    expect(searchClients(clients, 'ARUN').map((c) => c.id)).toEqual([1]);
    expect(searchClients(clients, '95000').map((c) => c.id)).toEqual([2]);
    expect(
      searchTables(
        [
          { id: 1, name: 'Terrace' },
          { id: 2, name: 'T1' },
        ],
        'TER',
      ),
    ).toHaveLength(1);
  });

  it('throttle accepts once per window counted from the last accepted call', () => {
    let now = 0;
    const accept = throttle(300, () => now);
    const seen = [0, 100, 299, 300, 550, 601].map((t) => ((now = t), accept()));
    expect(seen).toEqual([true, false, false, true, false, true]);
  });
});

describe('settings and keys', () => {
  let double: InstalledDouble;
  beforeEach(() => {
    double = installBridgeDouble();
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    double.remove();
    vi.restoreAllMocks();
  });

  it('lays the stored record over the defaults and holds ports as numbers', async () => {
    double.native.files.set(SETTINGS_FILE, {
      [SETTINGS_KEY]: { main_printer_port: '9101', parcel_printer_port: '9100', upi_id: null },
    });
    const settings = await read_pos_settings();
    expect(settings).toMatchObject({
      shop_name: 'Morvenline Restaurant',
      main_printer_ip: '192.168.0.200',
      main_printer_port: 9101,
      parcel_printer_port: 9100,
      kitchen_printer_port: null,
      upi_id: null,
    });
    expect(double.native.storeOptions.get(SETTINGS_FILE)).toEqual({ autoSave: false });
    expect(pos_settings({ main_printer_port: '' }).main_printer_port).toBe(9100);
  });

  it('falls back to the defaults when the store fails', async () => {
    double.native.failNext.set('plugin:store|load', 'disk gone');
    expect(await read_pos_settings()).toEqual(pos_settings(null));
  });

  it('registers every key in turn; one refused key does not stop the others', async () => {
    await double.bridge.invoke('plugin:global-shortcut|register', {
      shortcuts: ['F3'],
      handler: 1,
    });
    double.native.failNext.set('plugin:global-shortcut|is_registered', 'ignored');
    const fired: string[] = [];
    const actions = Object.fromEntries(
      POS_KEYS.map((k) => [k, () => void fired.push(k)]),
    ) as PosKeyActions;
    const registerCalls = () => double.native.callsOf('plugin:global-shortcut|register');
    // The first check fails and is ignored; F1 registers anyway.
    await register_pos_shortcuts(actions);
    expect(
      registerCalls()
        .slice(1)
        .flatMap((c) => c.args.shortcuts as string[]),
    ).toEqual([...POS_KEYS]);
    await double.native.press('F3');
    await double.native.press('F9', 'Released');
    await double.native.press('Escape');
    expect(fired).toEqual(['F3', 'Escape']);
  });
});
