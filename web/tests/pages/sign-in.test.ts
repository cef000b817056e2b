import { describe, expect, it } from 'vitest';
import { pageSession, passwords, service, site } from './support/page-session';
import {
  DEMO,
  DEMO_NAME,
  SETTINGS_FILE,
  openWith,
  signInAs,
  storage,
  waitForPath,
} from './support/pages';
import { control } from './support/reference-service';

const s = pageSession({ reset: 'test' });

describe('first start', () => {
  it.each([
    ['admin', '/dash/morvenline-demo/admin/home'],
    ['cashier1', '/dash/morvenline-demo/cashier/home'],
  ])('goes through selection and sign-in of %s to the role home', async (user, home) => {
    const { page } = s;
    await page.goto(`${site}/`);
    await page.getByTestId('restaurant-dropdown').click();
    await page.getByRole('option', { name: DEMO_NAME }).click();
    await expect
      .poll(() => page.getByTestId('restaurant-dropdown').textContent())
      .toContain(DEMO_NAME);
    await page.getByRole('button', { name: 'Save & Proceed' }).click();
    await waitForPath(page, '/login');
    expect((await storage(page)).local).toEqual({ restaurant: DEMO, restaurant_name: DEMO_NAME });
    expect(await page.getByTestId('greeting').textContent()).toBe(`Welcome ${DEMO_NAME}`);

    await signInAs(page, user, passwords[user]);
    await waitForPath(page, home);
    const { session } = await storage(page);
    expect(session.username).toBe(user);
    expect(session.user_type).toBe(user === 'admin' ? 'admin' : 'cashier');
    expect(session.bauth).toBeTruthy();
    // The settings of the answer were written to the store and saved, without automatic saving.
    expect(s.native.storeOptions.get(SETTINGS_FILE)).toEqual({ autoSave: false });
    const saved = s.native.files.get(SETTINGS_FILE)?.restaurant_settings as Record<string, unknown>;
    expect(saved).toMatchObject({
      shop_name: expect.any(String),
      main_printer_ip: expect.any(String),
    });
    if (user === 'admin')
      await expect.poll(() => page.getByRole('heading', { name: 'Menu' }).count()).toBe(1);
  });

  it('"Save & Proceed" with nothing chosen changes nothing', async () => {
    const { page } = s;
    await page.goto(`${site}/`);
    await page.getByRole('button', { name: 'Save & Proceed' }).click();
    await expect
      .poll(() => s.console)
      .toContain('log: Selected restaurant not found in the fetched list.');
    expect(new URL(page.url()).pathname).toBe('/');
    expect((await storage(page)).local).toEqual({});
  });
});

describe('guards', () => {
  it('"/" with a stored restaurant goes to the sign-in without asking the service', async () => {
    const asked: string[] = [];
    s.page.on('request', (r) => {
      if (r.url().includes('opendata/restaurants')) asked.push(r.url());
    });
    await openWith(s.page, site, '/', { local: { restaurant: DEMO, restaurant_name: DEMO_NAME } });
    await waitForPath(s.page, '/login');
    expect(asked).toEqual([]);
  });

  it('"/login" in a signed-in window goes to the role home', async () => {
    await openWith(s.page, site, '/login', {
      local: { restaurant: DEMO },
      session: { user_type: 'admin', username: 'admin', bauth: 'x' },
    });
    await waitForPath(s.page, '/dash/morvenline-demo/admin/home');
  });

  it('"/login" with nothing stored goes to the restaurant selection', async () => {
    await s.page.goto(`${site}/login`);
    await waitForPath(s.page, '/');
    await expect.poll(() => s.page.getByText('Select Your Restaurant').count()).toBe(1);
  });

  it('a dashboard URL with nothing stored ends on "/"', async () => {
    await s.page.goto(`${site}/dash/morvenline-demo/admin/home`);
    await waitForPath(s.page, '/');
  });

  it('a new window with the restaurant but no session shows its page', async () => {
    await openWith(s.page, site, '/splashscreen', { local: { restaurant: DEMO } });
    const other = await s.context.newPage();
    await other.goto(`${site}/dash/morvenline-demo/admin/home`);
    await expect.poll(() => other.getByRole('heading', { name: 'Menu' }).count()).toBe(1);
    expect(new URL(other.url()).pathname).toBe('/dash/morvenline-demo/admin/home');
    expect((await storage(other)).session).toEqual({});
  });
});

describe('failed sign-in', () => {
  const failures = [
    {
      name: 'an answer with status false shows its message',
      failure: { status: 200, body: { status: false, message: 'Account is locked' } },
      text: 'Account is locked',
    },
    {
      name: 'a refused answer without message shows the fallback',
      failure: { status: 500, body: { status: false } },
      text: 'Login failed. Invalid credentials or network error.',
    },
    {
      name: 'an answer that is not JSON shows the network text',
      failure: { status: 200, body: 'not json at all' },
      text: 'A critical error occurred. Please check network connection.',
    },
    {
      name: 'a refused answer that is not JSON shows the network text too',
      failure: { status: 502, body: 'Bad gateway' },
      text: 'A critical error occurred. Please check network connection.',
    },
  ];

  it.each(failures)('$name', async ({ failure, text }) => {
    await openWith(s.page, site, '/login', { local: { restaurant: DEMO } });
    await control(service, 'fail-next', { ...failure, path: '/login' });
    await signInAs(s.page, 'admin', passwords.admin);
    await expect.poll(() => s.page.getByTestId('login-error').textContent()).toContain(text);
    expect(new URL(s.page.url()).pathname).toBe('/login');
    expect((await storage(s.page)).session).toEqual({});
    expect(s.native.files.get(SETTINGS_FILE)).toBeUndefined();
  });

  it('a wrong password shows the service message and the form can be sent again', async () => {
    await openWith(s.page, site, '/login', { local: { restaurant: DEMO } });
    await signInAs(s.page, 'admin', 'not-the-password');
    await expect.poll(() => s.page.getByTestId('login-error').count()).toBe(1);
    expect((await s.page.getByTestId('login-error').textContent())?.trim()).not.toBe('');
    await expect.poll(() => s.page.getByRole('button', { name: 'Sign In' }).isEnabled()).toBe(true);
    await signInAs(s.page, 'admin', passwords.admin);
    await waitForPath(s.page, '/dash/morvenline-demo/admin/home');
  });

  it('the waiter role ends on the 404 page', async () => {
    await openWith(s.page, site, '/login', { local: { restaurant: DEMO } });
    await s.page.getByRole('button', { name: 'Waiter' }).click();
    expect(await s.page.getByLabel('Username').inputValue()).toBe('waiter1');
    await signInAs(s.page, 'waiter1', passwords.waiter1);
    await waitForPath(s.page, '/dash/morvenline-demo/waiter/home');
    await expect.poll(() => s.page.getByTestId('error-status').textContent()).toContain('404');
    expect(await s.page.getByTestId('error-text').textContent()).toContain('Page Not Found');
  });

  it('"Forgot password?" shows only for the user name admin', async () => {
    await openWith(s.page, site, '/login', { local: { restaurant: DEMO } });
    const link = s.page.getByRole('link', { name: 'Forgot password?' });
    expect(await s.page.getByLabel('Username').inputValue()).toBe('cashier1');
    expect(await link.count()).toBe(0);
    await s.page.getByRole('button', { name: 'Admin' }).click();
    expect(await link.getAttribute('href')).toBe('/');
    await s.page.getByLabel('Username').fill('admin2');
    expect(await link.count()).toBe(0);
  });
});

describe('logout and the restaurant list', () => {
  it('logout forgets the restaurant, the session and the settings store', async () => {
    await openWith(s.page, site, '/login', {
      local: { restaurant: DEMO, restaurant_name: DEMO_NAME },
    });
    await signInAs(s.page, 'admin', passwords.admin);
    await waitForPath(s.page, '/dash/morvenline-demo/admin/home');
    expect(s.native.stores.get(SETTINGS_FILE)?.size).toBe(1);
    await s.page.getByRole('banner').getByRole('button', { name: 'Logout' }).click();
    await waitForPath(s.page, '/');
    await expect.poll(() => s.page.getByText('Select Your Restaurant').count()).toBe(1);
    expect(await storage(s.page)).toEqual({ local: {}, session: {} });
    expect(s.native.stores.get(SETTINGS_FILE)?.size).toBe(0);
    expect(s.console).toContain('log: All store data cleared');
  });

  it('a 401 on the restaurant list empties the session and offers no restaurant', async () => {
    await openWith(s.page, site, '/splashscreen', {
      session: { bauth: 'old', user_type: 'admin' },
    });
    await control(service, 'fail-next', {
      status: 401,
      body: { status: false, message: 'Unauthorized' },
      path: 'opendata/restaurants',
    });
    await s.page.goto(`${site}/`);
    await expect.poll(async () => (await storage(s.page)).session).toEqual({});
    expect(new URL(s.page.url()).pathname).toBe('/');
    await s.page.getByTestId('restaurant-dropdown').click();
    await expect.poll(() => s.page.getByText('No restaurants found').count()).toBe(1);
  });
});
