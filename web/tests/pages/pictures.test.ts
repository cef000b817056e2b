import type { Browser, Locator } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, inject, it } from 'vitest';
import { openScreen, resetService, sessionSeed, tokenOf } from './admin-support';
import { card, cashierToken, openPos, patientPolls } from './pos-support';
import { launchBrowser, openSession, type Session } from './support/browser';
import { DEMO } from './support/pages';

// Pictures of products and categories: one that cannot be loaded gives way to the screen's own
// drawn placeholder, and new categories and products start with the installation's default
// pictures (which this run's build puts on the reference service, where no such files exist).

const site = inject('siteUrl');
const service = inject('serviceUrl');
const passwords = inject('passwords');
const installation = inject('installation');

const BROKEN = `${service}images/no_such_picture.png`;

let browser: Browser;
let s: Session;
let adminToken: string;
beforeAll(async () => {
  patientPolls();
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await resetService(service);
});
beforeEach(async () => {
  await resetService(service);
  adminToken = await tokenOf(service, 'admin', passwords.admin);
  s = await openSession(browser);
});
afterEach(async () => {
  await s?.close();
});

async function asAdmin(method: string, path: string, body: unknown): Promise<unknown> {
  const response = await fetch(`${service}${DEMO}/${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${adminToken}` },
    body: JSON.stringify(body),
  });
  const answer = (await response.json()) as { status: boolean };
  if (!answer.status) throw new Error(`${method} ${path}: ${JSON.stringify(answer)}`);
  return answer;
}

/** A category whose picture cannot be loaded, with one product whose picture cannot either. */
async function addBrokenCategory(): Promise<void> {
  await asAdmin('POST', 'categories/add', { name: 'Broken Pictures', image_url: BROKEN });
  const list = (await (
    await fetch(`${service}${DEMO}/categories/list`, {
      headers: { Authorization: `Bearer ${adminToken}` },
    })
  ).json()) as { categories: { id: number; name: string }[] };
  const category = list.categories.find((c) => c.name === 'Broken Pictures')!;
  await asAdmin('POST', 'products/add', {
    name: 'Kulfi',
    category_id: category.id,
    original_price: 40,
    current_price: 40,
    image_url: BROKEN,
  });
}

/** What the picture shows once it has settled: its address and whether it drew anything. */
const shown = (img: Locator) =>
  img.evaluate(async (el: HTMLImageElement) => {
    await el.decode().catch(() => {});
    return { src: el.currentSrc || el.src, drawn: el.complete && el.naturalWidth > 0 };
  });
const drawnPlaceholder = { src: expect.stringMatching(/^data:image\/svg\+xml/), drawn: true };

describe('pictures that cannot be loaded', () => {
  it('order entry: the card, the cart line and the category show the drawn placeholder', async () => {
    await asAdmin('PUT', 'products/list', { id: 1, image_url: BROKEN });
    await addBrokenCategory();
    await openPos(s, site, await cashierToken(service, passwords.cashier1));

    const idli = card(s.page, 'Idli').getByRole('img');
    await expect.poll(() => shown(idli)).toEqual(drawnPlaceholder);
    // A picture that loads stays as it is.
    expect(await shown(card(s.page, 'Medu Vada').getByRole('img'))).toEqual({
      src: `${service}images/vada.svg`,
      drawn: true,
    });

    await card(s.page, 'Idli').click();
    const line = s.page.getByTestId('cart-line').getByRole('img');
    await expect.poll(() => shown(line)).toEqual(drawnPlaceholder);

    const column = s.page.getByTestId('cashier-sidebar');
    await expect
      .poll(() => shown(column.getByRole('img', { name: 'Broken Pictures' })))
      .toEqual(drawnPlaceholder);
    expect(await shown(column.getByRole('img', { name: 'Tiffin' }))).toEqual({
      src: `${service}images/tiffin.svg`,
      drawn: true,
    });
    await column.getByRole('button', { name: 'Broken Pictures' }).click();
    await expect
      .poll(() => shown(card(s.page, 'Kulfi').getByRole('img')))
      .toEqual(drawnPlaceholder);
  });

  it('categories: a new category has the default picture, and the list draws its placeholder', async () => {
    await openScreen(s, site, 'admin/categories', sessionSeed('admin', 'admin', adminToken));
    const rows = s.page.getByTestId('category-row');
    await expect.poll(() => rows.count(), { timeout: 20_000 }).toBe(5);
    await s.page.getByRole('button', { name: 'New Category' }).click();
    const dialog = s.page.getByRole('dialog');
    expect(await dialog.getByLabel('Category Image URL').inputValue()).toBe(
      `${installation.pictureHost}/morvenline_default_category.png`,
    );
    await dialog.getByLabel('Name').fill('Snacks');
    await dialog.getByRole('button', { name: 'Create' }).click();
    await expect.poll(() => rows.count(), { timeout: 10_000 }).toBe(6);

    const picture = rows.filter({ hasText: 'Snacks' }).getByRole('img');
    await expect.poll(() => shown(picture)).toEqual(drawnPlaceholder);
    expect(await shown(rows.filter({ hasText: 'Tiffin' }).getByRole('img'))).toEqual({
      src: `${service}images/tiffin.svg`,
      drawn: true,
    });
    // The arranging view draws it the same way.
    await s.page.getByRole('button', { name: 'Rearrange' }).click();
    const cardPicture = s.page
      .getByTestId('category-card')
      .filter({ hasText: 'Snacks' })
      .getByRole('img');
    await expect.poll(() => shown(cardPicture)).toEqual(drawnPlaceholder);
  });
});
