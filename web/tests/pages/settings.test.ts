import { describe, expect, it } from 'vitest';
import { installation, pageSession, passwords, service, site } from './support/page-session';
import { serviceCall } from './support/service-calls';
import { DEMO, SETTINGS_FILE, openWith, signInAs, waitForPath, sessionSeed } from './support/pages';
import { failNext, openScreen, sonnerToasts, watchRequests } from './admin-support';

const s = pageSession({ reset: 'test', signIn: ['admin'] });
const { tokens } = s;

const toastBox = () => s.page.getByTestId('toast');
const toastText = async () => (await toastBox().allTextContents()).join('|').trim();

async function openBusiness() {
  await openScreen(s, site, 'admin/settings', sessionSeed('admin', 'admin', tokens.admin));
  await s.page.getByRole('button', { name: 'Save Settings' }).waitFor({ timeout: 20_000 });
}

const byLabel = (label: string) => s.page.getByLabel(label, { exact: true });

async function servedSettings() {
  const answer = await serviceCall<{ settings: Record<string, unknown> }>(
    service,
    tokens.admin,
    'GET',
    'settings',
  );
  return answer.settings;
}

describe('Business Settings', () => {
  it('shows the served record and saves it back with its extra keys', async () => {
    // A record with a key the form does not know: it goes back unchanged.
    const current = await servedSettings();
    await serviceCall(service, tokens.admin, 'POST', 'settings', { ...current, id: 42 });
    const sent = watchRequests(s.page, service);
    await openBusiness();
    expect(await byLabel('Shop Name *').inputValue()).toBe('Morvenline Demo Restaurant');
    await byLabel('Shop Name *').fill('Morvenline Riverside');
    await s.page.getByLabel('Main Printer (Billing) port').fill('9200');
    // The served null ports show 0, which the field's minimum refuses until it is emptied.
    expect(await s.page.getByLabel('Parcel Printer port').inputValue()).toBe('0');
    await s.page.getByRole('button', { name: 'Save Settings' }).click();
    await s.page.waitForTimeout(300);
    expect(sent.some((r) => r.method === 'POST')).toBe(false);
    await s.page.getByLabel('Parcel Printer port').fill('');
    await s.page.getByLabel('Kitchen Printer port').fill('');
    await s.page.getByRole('button', { name: 'Save Settings' }).click();
    await expect.poll(toastText, { timeout: 10_000 }).toContain('Settings saved successfully');
    const post = sent.find((r) => r.method === 'POST')!;
    expect(post.path).toBe(`/${DEMO}/settings`);
    expect(post.body).toMatchObject({
      id: 42,
      shop_name: 'Morvenline Riverside',
      main_printer_port: 9200,
    });
    expect(await servedSettings()).toMatchObject({ id: 42, shop_name: 'Morvenline Riverside' });
  });

  it('keeps the defaults after a failed load and says why', async () => {
    await failNext(service, { path: '/settings', method: 'GET', status: 500 });
    await openBusiness();
    await expect.poll(toastText, { timeout: 10_000 }).toBe('Injected failure');
    expect(await toastBox().getAttribute('data-kind', { timeout: 5_000 })).toBe('error');
    expect(await byLabel('Shop Name *').inputValue()).toBe('Morvenline Restaurant');
    expect(await s.page.getByLabel('Main Printer (Billing) name').inputValue()).toBe(
      'Main Printer',
    );
    expect(await s.page.getByLabel('Main Printer (Billing) port').inputValue()).toBe('9100');
    expect(await s.page.getByLabel('Parcel Printer port').inputValue()).toBe('');
    // The toast goes 3 seconds later.
    await toastBox().waitFor({ state: 'detached', timeout: 8_000 });
  });

  // [served port, main port field, parcel port field]
  it.each([
    ['0', '9100', '0'],
    ['', '9100', '0'],
    [null, '9100', '0'],
    [undefined, '9100', ''],
    [9300, '9300', '9300'],
  ])('served port %j shows main %j and parcel %j', async (port, main, parcel) => {
    const settings: Record<string, unknown> = { shop_name: 'S', shop_address: 'A' };
    if (port !== undefined) {
      settings.main_printer_port = port;
      settings.parcel_printer_port = port;
    }
    await failNext(service, {
      path: '/settings',
      method: 'GET',
      status: 200,
      body: { status: true, settings },
    });
    await openBusiness();
    expect(await s.page.getByLabel('Main Printer (Billing) port').inputValue()).toBe(main);
    expect(await s.page.getByLabel('Parcel Printer port').inputValue()).toBe(parcel);
  });

  it('an answer without settings shows the defaults; a refused save shows its reason', async () => {
    await failNext(service, {
      path: '/settings',
      method: 'GET',
      status: 200,
      body: { status: true },
    });
    const sent = watchRequests(s.page, service);
    await openBusiness();
    expect(await s.page.locator('select').inputValue()).toBe('en');
    await byLabel('Shop Address *').fill('1 Temple Street');
    await failNext(service, {
      path: '/settings',
      method: 'POST',
      status: 400,
      body: { status: false, message: 'Bad record' },
    });
    await s.page.getByRole('button', { name: 'Save Settings' }).click();
    await expect.poll(toastText, { timeout: 10_000 }).toBe('Error saving settings: Bad record');
    const post = sent.find((r) => r.method === 'POST')!;
    expect(post.body).toEqual({
      shop_name: 'Morvenline Restaurant',
      shop_address: '1 Temple Street',
      upi_id: '',
      default_print_lang: 'en',
      main_printer_name: 'Main Printer',
      main_printer_ip: '',
      main_printer_port: 9100,
      parcel_printer_name: '',
      parcel_printer_ip: '',
      parcel_printer_port: '',
      kitchen_printer_name: '',
      kitchen_printer_ip: '',
      kitchen_printer_port: '',
    });
  });
});

describe('Printer Configuration', () => {
  const cashier = () => sessionSeed('cashier', 'cashier1', 'tok-c');

  async function openPrinter() {
    await openScreen(s, site, 'cashier/printer', cashier());
    await s.page.getByRole('button', { name: 'Save Configuration' }).waitFor({ timeout: 20_000 });
  }
  const card = (key: string) => s.page.locator(`[data-printer="${key}"]`);
  const stored = () =>
    s.native.files.get(SETTINGS_FILE)?.restaurant_settings as Record<string, unknown> | undefined;

  it('starts from the defaults and stores the record with set then save', async () => {
    await openPrinter();
    expect(await s.page.title()).toBe('Printer Settings - Morvenline');
    // The installation's own payee and placeholder address, as the build was given them.
    expect(await s.page.getByLabel('Shop Address (Multi-line)').inputValue()).toBe(
      installation.placeholderAddress,
    );
    expect(await s.page.getByLabel(/^UPI ID/).inputValue()).toBe(installation.upiPayee);
    expect(await card('main').getByLabel('IP Address').inputValue()).toBe('192.168.0.200');
    expect(await card('parcel').getByLabel('Name').inputValue()).toBe('Parcel Printer');
    expect(await card('kitchen').getByLabel('Port (Default 9100)').inputValue()).toBe('9100');
    expect(s.native.storeOptions.get(SETTINGS_FILE)).toEqual({ autoSave: false });

    await card('main').getByLabel('IP Address').fill('127.0.0.1');
    await card('parcel').getByLabel('IP Address').fill('127.0.0.2');
    await card('parcel').getByLabel('Port (Default 9100)').fill('');
    await s.page.getByLabel('Default Print Language').selectOption('uni');
    await s.page.getByRole('button', { name: 'Save Configuration' }).click();
    await expect
      .poll(async () => (await sonnerToasts(s.page)).join('|'))
      .toContain('Printer settings saved successfully!');
    expect(stored()).toMatchObject({
      main_printer_ip: '127.0.0.1',
      main_printer_port: 9100,
      parcel_printer_ip: '127.0.0.2',
      parcel_printer_port: 0,
      kitchen_printer_ip: '',
      kitchen_printer_port: null,
      default_print_lang: 'uni',
    });
    const storeCalls = s.native.calls.map((c) => c.cmd).filter((c) => /store\|(set|save)/.test(c));
    expect(storeCalls).toEqual(['plugin:store|set', 'plugin:store|save']);
  });

  it('shows a stored record, its unset ports as 9100, and keeps a null port null', async () => {
    s.native.files.set(SETTINGS_FILE, {
      restaurant_settings: {
        shop_name: 'Stored Shop',
        main_printer_ip: '127.0.0.1',
        main_printer_port: '9101',
        parcel_printer_ip: null,
        parcel_printer_port: null,
        kitchen_printer_port: 0,
      },
    });
    await openPrinter();
    expect(await s.page.getByLabel('Shop Name (for print)').inputValue()).toBe('Stored Shop');
    expect(await card('main').getByLabel('Port').inputValue()).toBe('9101');
    expect(await card('parcel').getByLabel('Port (Default 9100)').inputValue()).toBe('9100');
    expect(await card('kitchen').getByLabel('Port (Default 9100)').inputValue()).toBe('9100');
    await s.page.getByRole('button', { name: 'Save Configuration' }).click();
    await expect
      .poll(async () => (await sonnerToasts(s.page)).join('|'))
      .toContain('Printer settings saved successfully!');
    expect(stored()).toMatchObject({ main_printer_port: 9101, parcel_printer_port: null });
  });

  it('a store that cannot be opened leaves the defaults and fails the save', async () => {
    s.native.failNext.set('plugin:store|load', 'store unavailable');
    await openPrinter();
    expect(await s.page.getByLabel('Shop Name (for print)').inputValue()).toBe(
      'Morvenline Restaurant',
    );
    await s.page.getByRole('button', { name: 'Save Configuration' }).click();
    await expect
      .poll(async () => (await sonnerToasts(s.page)).join('|'))
      .toContain('Failed to save printer settings.');
    expect(s.console.some((l) => l.includes('Error loading printer data:'))).toBe(true);
    expect(s.console.some((l) => l.includes('Error saving printer data:'))).toBe(true);
  });

  it("frames the screen with the address's restaurant; the menu button only opens the column", async () => {
    await s.page.setViewportSize({ width: 600, height: 800 });
    await openWith(s.page, site, '/dash/other-place/cashier/printer', cashier());
    await s.page.getByRole('button', { name: 'Save Configuration' }).waitFor({ timeout: 20_000 });
    const column = s.page.getByTestId('cashier-sidebar');
    expect(await column.locator('a').first().getAttribute('href')).toBe(
      '/dash/other-place/cashier/home',
    );
    const links = await s.page
      .getByTestId('cashier-links')
      .locator('a')
      .evaluateAll((as) => as.map((a) => a.getAttribute('href')));
    expect(links[0]).toBe('/dash/other-place/cashier/home');
    expect(links.every((href) => href?.startsWith('/dash/other-place/cashier/'))).toBe(true);

    const menu = s.page.getByRole('button', { name: 'Open sidebar menu' });
    await menu.click();
    await expect.poll(() => column.getAttribute('class')).toContain('bottom-sheet-sidebar');
    // A second press (the dark layer lies over the button, so it is sent to the button itself).
    await menu.dispatchEvent('click');
    await s.page.waitForTimeout(100);
    expect(await column.getAttribute('class')).toContain('bottom-sheet-sidebar');
    await s.page.getByTestId('sidebar-overlay').click({ position: { x: 300, y: 400 } });
    await expect.poll(() => column.getAttribute('class')).toContain('mobile-hidden-sidebar');
  });

  it('a later sign-in whose answer carries settings replaces the local change', async () => {
    await openPrinter();
    await s.page.getByLabel('Shop Name (for print)').fill('Local Change');
    await s.page.getByRole('button', { name: 'Save Configuration' }).click();
    await expect.poll(() => stored()?.shop_name, { timeout: 10_000 }).toBe('Local Change');
    await s.page.evaluate(() => sessionStorage.clear());
    await s.page.goto(`${site}/login`);
    await signInAs(s.page, 'cashier1', passwords.cashier1);
    await waitForPath(s.page, `/dash/${DEMO}/cashier/home`);
    await expect
      .poll(() => stored()?.shop_name, { timeout: 10_000 })
      .toBe('Morvenline Demo Restaurant');
  });
});
