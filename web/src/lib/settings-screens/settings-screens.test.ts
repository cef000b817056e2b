import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type InstalledDouble } from '$lib/native/double/install';
import { json, startLoopbackService, type SeenRequest } from '$lib/testing/loopback-service';
import { read_pos_settings } from '$lib/pos/settings';
import {
  REQUIRED_SHOP_FIELDS,
  business_defaults,
  business_form_from,
  load_business_settings,
  save_business_settings,
} from './business-settings';
import {
  MAIN_PRINTER_REQUIRED,
  PRINTER_SAVE_FAILED,
  load_printer_config,
  printer_defaults,
  printer_form_from,
  printer_record,
  save_printer_config,
} from './printer-config';
import { TOAST_LIFETIME_MS, show_toast, type BoxToast } from './toast-box';

describe('Business Settings ports on load', () => {
  // [served value, main port shown, parcel port shown]
  it.each([
    [9101, 9101, 9101],
    ['9102', 9102, 9102],
    ['0', 9100, 0],
    [0, 9100, 0],
    ['', 9100, 0],
    [null, 9100, 0],
    [undefined, 9100, NaN],
    ['abc', 9100, NaN],
  ])('served %j: main %j, parcel %j', (served, main, parcel) => {
    const record: Record<string, unknown> = { shop_name: 'X' };
    if (served !== undefined) {
      record.main_printer_port = served;
      record.parcel_printer_port = served;
      record.kitchen_printer_port = served;
    }
    const form = business_form_from(record);
    expect(form.main_printer_port).toBe(main);
    expect(form.parcel_printer_port).toBe(parcel);
    expect(form.kitchen_printer_port).toBe(parcel);
  });

  it('keeps the default key order and carries keys beyond the known ones', () => {
    const form = business_form_from({ id: 7, shop_name: 'Shop', main_printer_port: 9100 });
    expect(Object.keys(form).slice(0, 13)).toEqual(Object.keys(business_defaults()));
    expect(form.id).toBe(7);
    // NaN ports go out as null.
    expect(JSON.parse(JSON.stringify(form)).parcel_printer_port).toBeNull();
  });
});

describe('Printer Configuration ports', () => {
  it.each([
    [9105, 9105],
    ['9106', 9106],
    [0, 9100],
    ['', 9100],
    [null, 9100],
    [undefined, 9100],
  ])('stored %j shows %j', (stored, shown) => {
    const form = printer_form_from({
      main_printer_port: stored,
      parcel_printer_port: stored,
      kitchen_printer_port: stored,
    });
    expect([form.main_printer_port, form.parcel_printer_port, form.kitchen_printer_port]).toEqual([
      shown,
      shown,
      shown,
    ]);
  });

  // [parcel address, parcel port field, stored parcel port]
  it.each([
    ['', 9100, null],
    [null, 9100, null],
    ['127.0.0.1', 9200, 9200],
    ['127.0.0.1', '9201', 9201],
    ['127.0.0.1', null, 0],
  ])('address %j and port field %j store %j', (ip, field, stored) => {
    const record = printer_record({
      ...printer_defaults(),
      main_printer_port: '9100',
      parcel_printer_ip: ip as string,
      parcel_printer_port: field,
    });
    expect(record.main_printer_port).toBe(9100);
    expect(record.parcel_printer_port).toBe(stored);
    expect(record.kitchen_printer_port).toBeNull();
  });

  it('defaults with nothing stored', () => {
    const form = printer_form_from(null);
    expect(form).toMatchObject({
      main_printer_ip: '192.168.0.200',
      main_printer_port: 9100,
      parcel_printer_name: 'Parcel Printer',
      parcel_printer_ip: '',
      parcel_printer_port: 9100,
      kitchen_printer_name: 'Kitchen Printer',
      kitchen_printer_port: 9100,
    });
  });
});

describe('Printer Configuration against the store', () => {
  let double: InstalledDouble;
  let native: InstalledDouble['native'];
  beforeAll(() => {
    double = installBridgeDouble();
    native = double.native;
  });
  afterAll(() => double.remove());

  it('writes with set then save on a store opened without automatic saving', async () => {
    const loaded = await load_printer_config();
    expect(native.storeOptions.get('morvenline_settings.json')).toEqual({ autoSave: false });
    const outcome = await save_printer_config(loaded.store, {
      ...loaded.form,
      main_printer_ip: '127.0.0.1',
      parcel_printer_ip: '127.0.0.2',
      parcel_printer_port: null,
    });
    expect(outcome).toEqual({ ok: true, message: 'Printer settings saved successfully!' });
    const cmds = native.calls.map((c) => c.cmd).filter((c) => c.startsWith('plugin:store'));
    expect(cmds.slice(-2)).toEqual(['plugin:store|set', 'plugin:store|save']);
    const file = native.files.get('morvenline_settings.json')!.restaurant_settings as Record<
      string,
      unknown
    >;
    expect(file).toMatchObject({ main_printer_ip: '127.0.0.1', parcel_printer_port: 0 });
    // The order-entry screen's loader reads the same record: an emptied port with an address is
    // no parcel printer there.
    const pos = await read_pos_settings();
    expect(pos.main_printer_ip).toBe('127.0.0.1');
    expect(pos.parcel_printer_port).toBe(0);
    expect(pos.kitchen_printer_port).toBeNull();
  });

  it('refuses a save without the main address before touching the store', async () => {
    const before = native.calls.length;
    const outcome = await save_printer_config(null, { ...printer_defaults(), main_printer_ip: '' });
    expect(outcome).toEqual({ ok: false, message: MAIN_PRINTER_REQUIRED });
    expect(native.calls.length).toBe(before);
  });

  it('a store that failed to open shows the defaults and fails the save', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    native.failNext.set('plugin:store|load', 'cannot open');
    const loaded = await load_printer_config();
    expect(loaded.store).toBeNull();
    expect(loaded.form).toEqual(printer_defaults());
    expect(await save_printer_config(loaded.store, loaded.form)).toEqual({
      ok: false,
      message: PRINTER_SAVE_FAILED,
    });
    expect(log).toHaveBeenCalledWith('Error loading printer data:', 'cannot open');
    log.mockRestore();
  });
});

describe('Business Settings over HTTP', () => {
  let reply: (r: SeenRequest) => ReturnType<typeof json>;
  let service: Awaited<ReturnType<typeof startLoopbackService>>;
  beforeAll(async () => {
    service = await startLoopbackService((r) => reply(r));
  });
  afterAll(() => service.close());
  const session = () => ({ public_url: service.base, restaurant: 'demo', auth_token: 'tok' });

  it.each([
    [json(500, { status: false, message: 'Broken' }), 'Broken'],
    [json(503, { status: false }), 'Error: 503 Service Unavailable'],
    [json(200, { status: false, message: 'Nope' }), 'Nope'],
  ])('a failed load keeps the defaults: %j', async (answer, text) => {
    reply = () => answer;
    expect(await load_business_settings(session())).toEqual({
      form: business_defaults(),
      error: text,
    });
  });

  it('a body that is not JSON is a fetch error', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    reply = () => ({ status: 200, body: 'oops', contentType: 'text/plain' });
    const outcome = await load_business_settings(session());
    expect(outcome.error).toMatch(/^Error fetching settings: /);
    log.mockRestore();
  });

  it('saves the whole form with the bearer token', async () => {
    reply = () => json(200, { status: true });
    const form = { ...business_defaults(), shop_address: 'Street', extra: 1 };
    expect(await save_business_settings(session(), form)).toEqual({
      kind: 'success',
      message: 'Settings saved successfully!',
    });
    const last = service.seen.at(-1)!;
    expect([last.method, last.url, last.headers.authorization]).toEqual([
      'POST',
      '/demo/settings',
      'Bearer tok',
    ]);
    expect(JSON.parse(last.body)).toEqual({ ...form, parcel_printer_port: '' });
  });

  it.each([
    [json(400, { status: false, message: 'bad' }), 'Error saving settings: bad'],
    [json(500, { status: false }), 'Error saving settings: Error: 500 Internal Server Error'],
  ])('a refused save: %j', async (answer, text) => {
    reply = () => answer;
    const form = { ...business_defaults(), shop_address: 'Street' };
    expect(await save_business_settings(session(), form)).toEqual({ kind: 'error', message: text });
  });

  it('asks nothing without a shop address; blanks pass', async () => {
    const seen = service.seen.length;
    expect(await save_business_settings(session(), business_defaults())).toEqual({
      kind: 'error',
      message: REQUIRED_SHOP_FIELDS,
    });
    expect(service.seen.length).toBe(seen);
    reply = () => json(200, { status: true, message: 'Saved' });
    const blanks = { ...business_defaults(), shop_name: '  ', shop_address: 'x' };
    expect((await save_business_settings(session(), blanks)).kind).toBe('success');
  });
});

describe('toast box', () => {
  it('a toast that follows another within 3 s goes when the first timer runs out', () => {
    vi.useFakeTimers();
    let shown: BoxToast | null = null;
    const set = (t: BoxToast | null) => (shown = t);
    show_toast(set, 'first', 'info');
    vi.advanceTimersByTime(2000);
    show_toast(set, 'second', 'success');
    expect(shown).toEqual({ message: 'second', kind: 'success' });
    vi.advanceTimersByTime(TOAST_LIFETIME_MS - 2000);
    expect(shown).toBeNull();
    vi.useRealTimers();
  });
});
