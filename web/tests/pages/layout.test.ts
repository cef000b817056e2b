import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openScreen } from './admin-support';
import { openPos, openPosMenuRefused } from './pos-support';
import { pageSession, service, site } from './support/page-session';
import { DEMO, SETTINGS_FILE, openWith, sessionSeed } from './support/pages';
import { control } from './support/reference-service';
import { insertOrders, openSignedIn } from './support/report-orders';

// Layout of the screens as a real browser lays them out: what the cashier must see and reach
// stays inside the window, nothing covers the links, and windows and dialogs keep still.

const s = pageSession({ patient: true, reset: 'test', signIn: ['admin', 'cashier1'] });
const { tokens } = s;

type Box = { left: number; top: number; right: number; bottom: number };
const box = (l: Locator): Promise<Box> =>
  l.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  });
const viewport = (page: Page) => page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
const overlaps = (a: Box, b: Box) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** Whether a click at the middle of the element lands on it (or inside it). */
const reachable = (l: Locator) =>
  l.evaluate((el) => {
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return hit !== null && el.contains(hit);
  });

describe('Print Control Center', () => {
  const bill = {
    shop_name: 'Morvenline Demo Restaurant',
    address: ['12 Temple Street', 'Mylapore'],
    upi_id: '',
    default_print_lang: 'uni',
    order_number: '17',
    order_type: 'dining',
    customer_name: 'Walk-in Customer',
    customer_phone: '',
    subtotal: '150.00',
    tax_amount: '0.00',
    discount_amount: '0.00',
    total_amount: '150.00',
    payment_method: 'cash',
    payment_status: 'paid',
    created_at: '2025-12-01 14:05:09',
    table_name: 'T4',
    waiter_name: 'N/A',
    cashier_name: 'cashier1',
    is_reprint: true,
    order_items: [
      {
        product_id: '7',
        product_name: 'South Indian Meals',
        product_name_unicode: 'சாப்பாடு',
        quantity: 1,
        unit_price: '150.00',
        total_price: '150.00',
      },
    ],
    id: '17',
  };

  // Three printers make the control column taller than a small window.
  async function openCenter() {
    s.native.files.set(SETTINGS_FILE, {
      restaurant_settings: {
        main_printer_ip: '127.0.0.1',
        parcel_printer_ip: '127.0.0.2',
        kitchen_printer_ip: '127.0.0.3',
      },
    });
    // The automatic print fails, so the window stays open for another try.
    s.native.failNext.set('print_image_bill', 'Print failed: Network("Connection refused")');
    const query = encodeURIComponent(JSON.stringify(bill));
    await openWith(s.page, site, `/dash/${DEMO}/cashier/bill_print_preview?bill_data=${query}`, {
      local: { restaurant: DEMO },
    });
    await s.page.getByRole('heading', { name: 'Print Control Center' }).waitFor();
    await expect.poll(() => s.native.callsOf('print_image_bill').length).toBe(1);
  }

  it('a window shorter than the controls keeps the top in view as each control takes the focus', async () => {
    await s.page.setViewportSize({ width: 1024, height: 600 });
    await openCenter();
    const heading = s.page.getByRole('heading', { name: 'Print Control Center' });
    const previewHeading = s.page.getByRole('heading', { name: 'Live Bill Preview (Scale 1x)' });
    const { height } = await viewport(s.page);
    const seen: string[] = [];
    for (let i = 0; i < 12; i++) {
      await s.page.keyboard.press('Tab');
      const focused = s.page.locator(':focus');
      if ((await focused.count()) === 0) continue;
      const name = (await focused.evaluate((el) => el.textContent?.trim() || el.tagName)) ?? '';
      seen.push(name);
      const place = { name, heading: await box(heading), preview: await box(previewHeading) };
      expect(place.heading.top, JSON.stringify(place)).toBeGreaterThanOrEqual(0);
      expect(place.preview.top, JSON.stringify(place)).toBeGreaterThanOrEqual(0);
      // The focused control itself is in view, so the keyboard reaches all of them.
      const own = await box(focused);
      expect(own.top, name).toBeGreaterThanOrEqual(0);
      expect(own.bottom, name).toBeLessThanOrEqual(height);
    }
    expect(seen).toContain('✕ Close Window');
    const close = s.page.getByRole('button', { name: '✕ Close Window' });
    await close.focus();
    expect((await box(heading)).top).toBeGreaterThanOrEqual(0);
    expect(await reachable(close)).toBe(true);
    expect(await s.page.evaluate(() => [scrollX, scrollY])).toEqual([0, 0]);
  });

  it('a bill wider than the preview starts at its left edge and scrolls, cut off nowhere', async () => {
    await s.page.setViewportSize({ width: 1024, height: 600 });
    await openCenter();
    await s.page.getByLabel('Preview DPI').selectOption('300');
    const paper = s.page.locator('#thermal-bill-print');
    await expect.poll(() => paper.evaluate((el) => el.getBoundingClientRect().width)).toBe(848);
    const scroller = paper.evaluate((el) => {
      let up = el.parentElement;
      while (up && getComputedStyle(up).overflowX !== 'auto') up = up.parentElement;
      const r = up!.getBoundingClientRect();
      return { left: r.left, right: r.right, scrollWidth: up!.scrollWidth, width: up!.clientWidth };
    });
    const area = await scroller;
    expect((await box(paper)).left).toBeGreaterThanOrEqual(area.left);
    expect(area.scrollWidth).toBeGreaterThan(area.width);
  });

  it('the DPI selector reads dark on light, whether the page or the engine paints its ground', async () => {
    await openCenter();
    const colours = await s.page.getByLabel('Preview DPI').evaluate((select) =>
      [select, ...select.querySelectorAll('option')].map((el) => {
        const style = getComputedStyle(el);
        return { text: el.textContent, color: style.color, ground: style.backgroundColor };
      }),
    );
    // Engines that draw the field or its list themselves (WebKitGTK under a light theme) paint a
    // white ground whatever the page asks for; the text must read on that ground as well.
    for (const c of colours) {
      expect(contrast(c.color, c.ground), JSON.stringify(c)).toBeGreaterThanOrEqual(4.5);
      expect(contrast(c.color, 'rgb(255, 255, 255)'), JSON.stringify(c)).toBeGreaterThanOrEqual(
        4.5,
      );
    }
  });
});

/** The WCAG contrast ratio of two computed colours; a transparent ground counts as white. */
function contrast(color: string, ground: string): number {
  const parse = (c: string) => {
    const n = (c.match(/[\d.]+/g) ?? []).map(Number);
    if (n.length === 4 && n[3] === 0) return [255, 255, 255];
    return n.slice(0, 3);
  };
  const luminance = (c: string) => {
    const [r, g, b] = parse(c).map((v) => {
      const x = v / 255;
      return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [a, b] = [luminance(color), luminance(ground)].sort((x, y) => y - x);
  return (a + 0.05) / (b + 0.05);
}

describe('order screen', () => {
  it.for([
    [1280, 800],
    [1024, 700],
  ] as const)('at %i x %i the error banner leaves every top bar link clickable', async ([w, h]) => {
    await s.page.setViewportSize({ width: w, height: h });
    const banner = await openPosMenuRefused(
      s,
      site,
      service,
      tokens.cashier1,
      'The menu is locked for the day: call the manager',
    );
    const pill = await box(banner);
    const links = s.page.getByTestId('cashier-links').getByRole('link');
    expect(await links.count()).toBe(5);
    for (const link of await links.all()) {
      const name = (await link.textContent())?.trim();
      expect(overlaps(pill, await box(link)), name).toBe(false);
      expect(await reachable(link), name).toBe(true);
    }
    // Still a pill at the top, in the middle of the screen's column, under the top bar.
    const bar = await box(s.page.locator('header').first());
    expect(pill.top).toBeGreaterThanOrEqual(bar.bottom);
    expect(pill.top - bar.bottom).toBeLessThan(40);
    expect(Math.abs((pill.left + pill.right) / 2 - (bar.left + bar.right) / 2)).toBeLessThan(2);
    await banner.click();
    expect(await banner.count()).toBe(0);
  });
});

describe('order-status window', () => {
  it('at the window size "Clear Search & Reset" stays whole and in view, also with an error', async () => {
    const token = tokens.cashier1;
    await s.page.setViewportSize({ width: 800, height: 600 });
    const [id] = await insertOrders(service, [
      {
        created_at: '2029-02-01 10:00:00',
        total_amount: '245.50',
        order_status: 'new',
        payment_method: 'cash',
        payment_status: 'pending',
      },
    ]);
    await openWith(s.page, site, `/dash/${DEMO}/cashier/order_status_change?token=${token}`, {
      local: { restaurant: DEMO },
    });
    const field = s.page.getByPlaceholder('Enter Order Number or ID...');
    await field.fill(String(id));
    await field.press('Enter');
    await s.page.getByTestId('order-card').waitFor();
    // The tallest state: the order with its choices and a refused update's error above it.
    await control(service, 'fail-next', {
      status: 500,
      body: { status: false },
      method: 'POST',
      path: 'order-status',
    });
    await s.page.getByRole('button', { name: 'MARK AS PAID' }).click();
    await s.page.getByTestId('status-error').waitFor();

    const reset = s.page.getByRole('button', { name: 'Clear Search & Reset' });
    const { height, width } = await viewport(s.page);
    const own = await box(reset);
    expect(own.top).toBeGreaterThanOrEqual(0);
    expect(own.bottom).toBeLessThanOrEqual(height);
    expect(own.right).toBeLessThanOrEqual(width);
    const fit = await reset.evaluate((el) => {
      const outer = el.parentElement!.getBoundingClientRect();
      const r = el.getBoundingClientRect();
      return {
        text: el.scrollWidth <= el.clientWidth && el.scrollHeight <= el.clientHeight,
        inside: r.left >= outer.left && r.right <= outer.right && r.top >= outer.top,
        bottom: r.bottom <= outer.bottom,
      };
    });
    expect(fit).toEqual({ text: true, inside: true, bottom: true });
    expect(await reachable(reset)).toBe(true);
    // Scrolled to the end, it is still whole and not covered.
    await s.page.mouse.wheel(0, 2000);
    await expect.poll(async () => (await box(reset)).bottom <= height).toBe(true);
    expect(await reachable(reset)).toBe(true);

    await reset.click();
    expect(await s.page.getByTestId('order-card').count()).toBe(0);
    expect(await field.inputValue()).toBe('');
  });

  it('each new window opens 30 px from the one before, every one inside the screen', async () => {
    await openScreen(s, site, 'cashier/clients', sessionSeed('cashier', 'cashier1', 'tok-c'));
    await expect.poll(() => s.native.shortcuts.has('F6')).toBe(true);
    const area = await s.page.evaluate(() => ({
      left: (screen as unknown as { availLeft?: number }).availLeft ?? 0,
      top: (screen as unknown as { availTop?: number }).availTop ?? 0,
      width: screen.availWidth,
      height: screen.availHeight,
    }));
    const count = 8;
    for (let i = 0; i < count; i++) {
      if (i % 2 === 0) await s.native.press('F6');
      else await s.page.getByRole('button', { name: 'Order Status (F6)' }).click();
      await expect.poll(() => s.native.callsOf('plugin:window|create').length).toBe(i + 1);
    }
    const windows = s.native.callsOf('plugin:window|create').map(
      (c) =>
        c.args.options as {
          label: string;
          x?: number;
          y?: number;
          width: number;
          height: number;
          center?: boolean;
        },
    );
    expect(windows.map((w) => w.label)).toEqual(
      Array.from({ length: count }, (_, i) => `OrderStatus-${i + 1}`),
    );
    for (const w of windows) {
      expect(typeof w.x, w.label).toBe('number');
      expect(typeof w.y, w.label).toBe('number');
      expect(w.center, w.label).toBeUndefined();
      expect([w.width, w.height]).toEqual([800, 600]);
      expect(w.x!).toBeGreaterThanOrEqual(area.left);
      expect(w.y!).toBeGreaterThanOrEqual(area.top);
      expect(w.x! + w.width).toBeLessThanOrEqual(area.left + area.width);
      expect(w.y! + w.height).toBeLessThanOrEqual(area.top + area.height);
    }
    // The first opens in the middle of the screen.
    expect(Math.abs(windows[0].x! + 400 - (area.left + area.width / 2))).toBeLessThanOrEqual(1);
    // One after another never on top of each other: the next lies 30 px lower and to the right,
    // or, when that would leave the screen, the run starts again further up and to the left.
    for (let i = 1; i < count; i++) {
      const [a, b] = [windows[i - 1], windows[i]];
      expect([b.x! - a.x!, b.y! - a.y!], b.label).not.toEqual([0, 0]);
      expect(b.x! - a.x!, b.label).toBe(b.y! - a.y!);
      if (b.x! > a.x!) expect(b.x! - a.x!, b.label).toBe(30);
    }
  });
});

describe('client dialog', () => {
  it.for([
    ['admin', 'admin/clients', '+ Add New Client'],
    ['cashier', 'cashier/clients', 'Add New Client'],
  ] as const)(
    'the %s dialog keeps still as its error appears and clears',
    async ([role, path, opener]) => {
      const user = role === 'admin' ? 'admin' : 'cashier1';
      const token = tokens[user];
      await openScreen(s, site, path, sessionSeed(role, user, token));
      await expect
        .poll(() => s.page.getByTestId('client-row').count(), { timeout: 20_000 })
        .toBeGreaterThan(0);
      await s.page.getByRole('button', { name: opener }).click();
      const dialog = s.page.getByRole('dialog');
      const parts = [
        dialog,
        dialog.getByRole('heading', { name: 'Add New Client' }),
        dialog.getByLabel('Phone Number'),
        dialog.getByLabel('State'),
        dialog.getByRole('button', { name: 'Cancel' }),
        dialog.getByRole('button', { name: 'Save Client' }),
      ];
      const places = () => Promise.all(parts.map(box));
      const before = await places();
      // The phone of a listed client: the service refuses it.
      await dialog.getByLabel('Phone Number').fill('9840012345');
      await dialog.getByRole('button', { name: 'Save Client' }).click();
      const error = s.page.getByTestId('dialog-error');
      await error.waitFor();
      expect(await places()).toEqual(before);
      // The text goes after its time; nothing moves when it does.
      await error.waitFor({ state: 'detached', timeout: 10_000 });
      expect(await places()).toEqual(before);
    },
  );
});

/** Every control of the screen's top bar: none is covered by `over`, and a click reaches each. */
async function topBarFree(over: Locator) {
  const cover = await box(over);
  const controls = s.page.locator('header').first().locator('a, button');
  const seen: string[] = [];
  for (const control of await controls.all()) {
    if (!(await control.isVisible())) continue;
    const name =
      (await control.getAttribute('aria-label')) ?? (await control.textContent())?.trim() ?? '';
    seen.push(name);
    expect(overlaps(cover, await box(control)), name).toBe(false);
    expect(await reachable(control), name).toBe(true);
  }
  return seen;
}

describe('banners and notifications leave the top bar free', () => {
  it.for([
    ['admin', 1280, 800],
    ['cashier', 1280, 800],
    ['cashier', 1024, 700],
  ] as const)(
    'the %s daily report at %i x %i: its error banner stands under the top bar',
    async ([role, w, h]) => {
      await s.page.setViewportSize({ width: w, height: h });
      const user = role === 'admin' ? 'admin' : 'cashier1';
      const token = tokens[user];
      s.native.files.set(SETTINGS_FILE, {});
      // The day's bills cannot be loaded: the banner shows at once.
      await control(service, 'fail-next', { status: 500, path: 'orders/' });
      await openSignedIn(s.page, site, `/dash/${DEMO}/${role}/dailyreport`, role, token);
      const banner = s.page.getByTestId('report-error');
      await banner.waitFor();
      expect(await banner.innerText()).toMatch(/^Error: /);
      const seen = await topBarFree(banner);
      if (role === 'cashier') expect(seen).toHaveLength(5);
      else expect(seen).toEqual(['Logout']);
      // Still across the top of the screen's column, right under the bar.
      const [pill, bar] = [await box(banner), await box(s.page.locator('header').first())];
      expect(pill.top).toBeGreaterThanOrEqual(bar.bottom);
      expect(pill.top - bar.bottom).toBeLessThan(20);
      // A click on the banner clears it.
      await banner.click();
      expect(await banner.count()).toBe(0);
    },
  );

  it("the settings screen's toast stands under the admin top bar", async () => {
    const token = tokens.admin;
    // The settings cannot be loaded: the error toast shows at once.
    await control(service, 'fail-next', { status: 500, path: 'settings' });
    await openScreen(s, site, 'admin/settings', sessionSeed('admin', 'admin', token));
    const toast = s.page.getByTestId('toast');
    await toast.waitFor();
    expect(await topBarFree(toast)).toEqual(['Logout']);
  });

  it('the order screen: a notification stands under the top bar, and beside an open table drawer', async () => {
    await openPos(s, site, tokens.cashier1);
    const toast = s.page.locator('[data-sonner-toast]').first();
    await s.native.press('F2');
    await toast.waitFor();
    expect(await topBarFree(toast)).toHaveLength(5);
    await toast.waitFor({ state: 'detached', timeout: 10_000 });

    // With the table drawer open, the next one covers none of its controls.
    await s.native.press('F10');
    const drawer = s.page.getByRole('dialog', { name: 'Select Table' });
    await drawer.waitFor();
    await s.native.press('F1');
    await expect.poll(() => toast.textContent()).toContain('Payment Method: Cash');
    const cover = await box(toast);
    for (const part of [
      drawer.getByRole('heading', { name: 'Select Table' }),
      drawer.getByRole('button', { name: 'Close table selection' }),
      drawer.getByPlaceholder('Search tables...'),
    ]) {
      const name = await part.evaluate((el) => el.outerHTML.slice(0, 60));
      expect(overlaps(cover, await box(part)), name).toBe(false);
      expect(await reachable(part), name).toBe(true);
    }
  });
});

describe('order-status window: nothing moves under the pointer', () => {
  it('an error or success line leaves the field and its button where they were', async () => {
    const token = tokens.cashier1;
    await s.page.setViewportSize({ width: 800, height: 600 });
    const [id] = await insertOrders(service, [
      {
        created_at: '2029-02-02 10:00:00',
        total_amount: '80.00',
        order_status: 'new',
        payment_status: 'pending',
      },
    ]);
    await openWith(s.page, site, `/dash/${DEMO}/cashier/order_status_change?token=${token}`, {
      local: { restaurant: DEMO },
    });
    const field = s.page.getByPlaceholder('Enter Order Number or ID...');
    const search = s.page.getByRole('button', { name: 'SEARCH', exact: true });
    await field.waitFor();
    // Where they lie on the page (a click on a lower button may scroll the window).
    const places = async () => {
      const y = await s.page.evaluate(() => scrollY);
      return (await Promise.all([box(field), box(search)])).map((b) => ({
        ...b,
        top: b.top + y,
        bottom: b.bottom + y,
      }));
    };
    const before = await places();
    await field.fill('no-such-order');
    await field.press('Enter');
    await s.page.getByTestId('status-error').waitFor();
    expect(await places()).toEqual(before);
    // The next click on the field lands on it.
    expect(await reachable(field)).toBe(true);
    await field.fill(String(id));
    await field.press('Enter');
    await s.page.getByTestId('order-card').waitFor();
    expect(await s.page.getByTestId('status-error').count()).toBe(0);
    expect(await places()).toEqual(before);
    // The order's button fits the window as it opens: no message place pushes it out of view.
    const markPaid = s.page.getByRole('button', { name: 'MARK AS PAID' });
    expect((await box(markPaid)).bottom).toBeLessThanOrEqual(600);
    expect(await reachable(markPaid)).toBe(true);
    await markPaid.click();
    await s.page.getByTestId('status-success').waitFor();
    expect(await places()).toEqual(before);
  });
});
