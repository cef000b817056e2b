import type { Locator } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openScreen } from './admin-support';
import { card, openPos } from './pos-support';
import { installation, pageSession, service, site } from './support/page-session';
import { addCategory, serviceCall } from './support/service-calls';
import { sessionSeed, waitForRows } from './support/pages';

// Pictures of products and categories: one that cannot be loaded gives way to the screen's own
// drawn placeholder, and new categories and products start with the installation's default
// pictures (which this run's build puts on the reference service, where no such files exist).

const BROKEN = `${service}images/no_such_picture.png`;

const s = pageSession({ patient: true, reset: 'test', signIn: ['admin', 'cashier1'] });
const { tokens } = s;

/** A category whose picture cannot be loaded, with one product whose picture cannot either. */
async function addBrokenCategory(): Promise<void> {
  const category = await addCategory(service, tokens.admin, {
    name: 'Broken Pictures',
    image_url: BROKEN,
  });
  await serviceCall(service, tokens.admin, 'POST', 'products/add', {
    name: 'Kulfi',
    category_id: category,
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
    await serviceCall(service, tokens.admin, 'PUT', 'products/list', { id: 1, image_url: BROKEN });
    await addBrokenCategory();
    await openPos(s, site, tokens.cashier1);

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
    await openScreen(s, site, 'admin/categories', sessionSeed('admin', 'admin', tokens.admin));
    const rows = s.page.getByTestId('category-row');
    await waitForRows(rows, 5);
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
