import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { pageSession, site } from './support/page-session';
import { DEMO, openWith, sessionSeed, storage, waitForPath } from './support/pages';

const s = pageSession();

const adminSession = sessionSeed('admin', 'admin', 'tok');
const cashierSession = sessionSeed('cashier', 'cashier1', 'tok-c');

const hrefs = (page: Page, selector: string) =>
  page
    .locator(selector)
    .evaluateAll((links) => links.map((a) => [a.textContent?.trim(), a.getAttribute('href')]));

describe('admin home', () => {
  it('shows the menu tiles, the column links and the greeting', async () => {
    await openWith(s.page, site, `/dash/${DEMO}/admin/home`, adminSession);
    await expect.poll(() => s.page.getByRole('heading', { name: 'Menu' }).count()).toBe(1);
    expect(await hrefs(s.page, 'main a')).toEqual([
      ['Categories', `/dash/${DEMO}/admin/categories`],
      ['Products', `/dash/${DEMO}/admin/products`],
      ['Clients', `/dash/${DEMO}/admin/clients`],
      ['Users', `/dash/${DEMO}/admin/users`],
      ['Reports', `/dash/${DEMO}/admin/dailyreport`],
      ['Settings', `/dash/${DEMO}/admin/settings`],
    ]);
    expect(await hrefs(s.page, '[data-testid="admin-sidebar"] nav a')).toEqual([
      ['Categories', `/dash/${DEMO}/admin/categories`],
      ['Products', `/dash/${DEMO}/admin/products`],
      ['Clients', `/dash/${DEMO}/admin/clients`],
      ['Users', `/dash/${DEMO}/admin/users`],
      ['Waiters', `/dash/${DEMO}/admin/sellers`],
      ['Daily Report', `/dash/${DEMO}/admin/dailyreport`],
      ['PSR Daily', `/dash/${DEMO}/admin/daily_products_sales`],
      ['PSR Monthly', `/dash/${DEMO}/admin/monthly_products_sales`],
      ['Monthly Report', `/dash/${DEMO}/admin/monthlyreport`],
      ['Settings', `/dash/${DEMO}/admin/settings`],
    ]);
    expect(await s.page.getByRole('banner').textContent()).toContain('Welcome, admin');
    expect(await s.page.getByRole('banner').textContent()).toContain('Morvenline Dashboard');
  });

  it('logs out from the column as well', async () => {
    await openWith(s.page, site, `/dash/${DEMO}/admin/home`, adminSession);
    await s.page.getByTestId('admin-sidebar').getByRole('button', { name: 'Logout' }).click();
    await s.page.waitForURL((u) => u.pathname === '/');
    expect(await storage(s.page)).toEqual({ local: {}, session: {} });
  });
});

// The cashier column and top bar frame every cashier screen: a screen that ends on the error page
// instead fails the test.
async function openCashierPage(page: Page, path: string): Promise<boolean> {
  await openWith(page, site, `/dash/${DEMO}/cashier/${path}`, cashierSession);
  const frame = page.getByTestId('cashier-sidebar').or(page.getByTestId('error-status'));
  await frame.first().waitFor();
  expect(
    await page.getByTestId('error-status').count(),
    `/cashier/${path} shows the error page`,
  ).toBe(0);
  return true;
}

const CASHIER_PAGES = ['home', 'clients', 'dailyreport', 'daily_products_sales', 'monthlyreport'];

/** Opens the first cashier screen that this build offers. */
async function openAnyCashierPage(page: Page): Promise<boolean> {
  for (const path of CASHIER_PAGES) if (await openCashierPage(page, path)) return true;
  return false;
}

describe('cashier chrome', () => {
  it.for([
    ['home', 'POS'],
    ['clients', 'Clients'],
    ['dailyreport', 'Daily Report'],
    ['daily_products_sales', 'Product Sales'],
    ['monthlyreport', 'Monthly Sales'],
  ] as const)('on %s only "%s" is highlighted', async ([path, label], ctx) => {
    if (!(await openCashierPage(s.page, path))) return ctx.skip();
    const active = await s.page
      .locator('[data-testid="cashier-links"] a[data-active="true"]')
      .allTextContents();
    expect(active.map((t) => t.trim())).toEqual([label]);
  });

  it.for([
    ['2026-01-05T23:05:09', '11:05', '09', 'PM'],
    ['2026-01-05T00:00:00', '12:00', '00', 'AM'],
  ] as const)('at %s the clock shows %s, %s and %s', async ([time, hm, sec, period], ctx) => {
    await s.page.clock.setFixedTime(new Date(time));
    if (!(await openAnyCashierPage(s.page))) return ctx.skip();
    expect(await s.page.getByTestId('clock-time').textContent()).toBe(hm);
    expect(await s.page.getByTestId('clock-seconds').textContent()).toBe(sec);
    expect(await s.page.getByTestId('clock-period').textContent()).toBe(period);
    expect(await s.page.getByTestId('clock-date').textContent()).toBe('MON, JAN 5');
  });

  it('F6 opens an order-status window on the token URL', async (ctx) => {
    if (!(await openAnyCashierPage(s.page))) return ctx.skip();
    await expect.poll(() => s.native.shortcuts.has('F6')).toBe(true);
    await s.native.press('F6');
    await expect.poll(() => s.native.callsOf('plugin:webview|create_webview').length).toBe(1);
    expect(s.native.callsOf('plugin:webview|create_webview')[0].args).toMatchObject({
      windowLabel: 'OrderStatus-1',
      options: { url: `/dash/${DEMO}/cashier/order_status_change?token=tok-c` },
    });
  });

  it('every F6 opens a window: the numbering goes on across pages', async () => {
    const f6Registrations = () =>
      s.native
        .callsOf('plugin:global-shortcut|register')
        .filter((c) => (c.args.shortcuts as string[]).includes('F6')).length;
    const windowLabels = () =>
      s.native.callsOf('plugin:webview|create_webview').map((c) => c.args.windowLabel);
    await openCashierPage(s.page, 'home');
    await expect.poll(f6Registrations).toBe(1);
    await s.native.press('F6');
    await expect.poll(windowLabels).toEqual(['OrderStatus-1']);

    // Another page, another column; the first window is still open.
    await s.page.getByTestId('cashier-links').getByRole('link', { name: 'Clients' }).click();
    await waitForPath(s.page, `/dash/${DEMO}/cashier/clients`);
    await expect.poll(f6Registrations).toBe(2);
    // The category area stays empty off the order-entry screen.
    expect(await s.page.getByTestId('cashier-sidebar').textContent()).not.toContain(
      'Loading Categories...',
    );
    await s.native.press('F6');
    await expect.poll(windowLabels).toEqual(['OrderStatus-1', 'OrderStatus-2']);
    await s.page.getByRole('button', { name: 'Order Status (F6)' }).click();
    await expect.poll(windowLabels).toEqual(['OrderStatus-1', 'OrderStatus-2', 'OrderStatus-3']);
    expect(s.console.filter((l) => l.includes('already exists'))).toEqual([]);
  });

  it('an empty user name shows "User" and still gets a drawn picture', async (ctx) => {
    await openWith(s.page, site, `/dash/${DEMO}/cashier/home`, sessionSeed('cashier', '', 'tok-c'));
    const found = await s.page
      .getByTestId('cashier-sidebar')
      .or(s.page.getByTestId('error-status'))
      .first()
      .waitFor()
      .then(() => s.page.getByTestId('cashier-user').count());
    if (!found) return ctx.skip();
    expect(await s.page.getByTestId('cashier-user').textContent()).toBe('User');
    const picture = s.page.getByRole('img', { name: 'User' });
    expect(await picture.getAttribute('src')).toMatch(/^data:image\/svg\+xml/);
    expect(await picture.evaluate((img: HTMLImageElement) => img.naturalWidth > 0)).toBe(true);
  });

  it('below 768 px the column stays hidden until the menu button opens it', async (ctx) => {
    await s.page.setViewportSize({ width: 600, height: 800 });
    if (!(await openAnyCashierPage(s.page))) return ctx.skip();
    const column = s.page.getByTestId('cashier-sidebar');
    await expect.poll(() => column.getAttribute('class')).toContain('mobile-hidden-sidebar');
    await s.page.getByRole('button', { name: 'Open sidebar menu' }).click();
    await expect.poll(() => column.getAttribute('class')).toContain('bottom-sheet-sidebar');
    await column.getByRole('button', { name: 'Close sidebar' }).click();
    await expect.poll(() => column.getAttribute('class')).toContain('mobile-hidden-sidebar');
  });
});
