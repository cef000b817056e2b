import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { pageSession, service, site } from './support/page-session';
import { serviceCall } from './support/service-calls';
import { sessionSeed, waitForRows } from './support/pages';
import { failNext, openScreen, watchAlerts, watchRequests } from './admin-support';

const s = pageSession({ reset: 'test', signIn: ['admin'] });
const { tokens } = s;

const admin = () => sessionSeed('admin', 'admin', tokens.admin);
const dialog = () => s.page.getByRole('dialog');
const cellTexts = (rows: Locator, column: number) =>
  rows.evaluateAll(
    (trs, c) => trs.map((tr) => tr.querySelectorAll('td')[c]?.textContent?.trim() ?? ''),
    column,
  );

/** Drags with the mouse, in small steps, from the middle of one element to a point of another. */
async function drag(page: Page, from: Locator, to: Locator, where: 'above' | 'below' | 'middle') {
  const a = (await from.boundingBox())!;
  const b = (await to.boundingBox())!;
  const y =
    where === 'above' ? b.y + 4 : where === 'below' ? b.y + b.height - 4 : b.y + b.height / 2;
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 5, a.y + a.height / 2 + 5, { steps: 5 });
  await page.mouse.move(b.x + b.width / 2, y, { steps: 20 });
  await page.waitForTimeout(350);
  await page.mouse.up();
  await page.waitForTimeout(500);
}

async function serviceList(path: string): Promise<{ id: number; sort_order?: number }[]> {
  const body = await serviceCall<Record<string, { id: number }[]>>(
    service,
    tokens.admin,
    'GET',
    path,
  );
  return body[path.split('/')[0]];
}

describe('Categories', () => {
  const rows = () => s.page.getByTestId('category-row');

  async function openCategories() {
    await openScreen(s, site, 'admin/categories', admin());
    await waitForRows(rows(), 5);
  }

  it('lists the categories and keeps a failed add in the red box after a good one', async () => {
    const sent = watchRequests(s.page, service);
    await openCategories();
    expect(await s.page.getByRole('heading', { name: 'Categories (5)' }).count()).toBe(1);
    expect(await cellTexts(rows(), 0)).toEqual([
      'Tiffin',
      'Meals',
      'Beverages',
      'Desserts',
      'Seasonal Specials',
    ]);
    expect(await cellTexts(rows(), 2)).toEqual(['1', '2', '3', '4', '5']);

    await s.page.getByRole('button', { name: 'New Category' }).click();
    expect(await dialog().getByLabel('Category Image URL').inputValue()).toMatch(
      /\/morvenline_default_category\.png$/,
    );
    await dialog().getByLabel('Name').fill('meals');
    await dialog().getByLabel('Category Image URL').fill(`${service}images/snacks.svg`);
    await dialog().getByRole('button', { name: 'Create' }).click();
    const failure = 'Error creating category:Error: Error: 409 Conflict';
    await expect
      .poll(() => s.page.getByRole('alert').textContent(), { timeout: 10_000 })
      .toBe(failure);
    expect(await dialog().count()).toBe(1);

    await dialog().getByLabel('Name').fill('Snacks');
    await dialog().getByLabel('Description').fill('Evening snacks');
    await dialog().getByRole('button', { name: 'Create' }).click();
    await expect.poll(() => rows().count(), { timeout: 10_000 }).toBe(6);
    expect(await dialog().count()).toBe(0);
    expect(await s.page.getByRole('alert').textContent()).toBe(failure);
    expect(sent.filter((r) => r.method === 'POST').at(-1)!.body).toEqual({
      name: 'Snacks',
      description: 'Evening snacks',
      image_url: `${service}images/snacks.svg`,
    });
  });

  it('rearranges by drag and drop and sends every category in the new order', async () => {
    const sent = watchRequests(s.page, service);
    await openCategories();
    await s.page.getByRole('button', { name: 'Rearrange' }).click();
    await s.page
      .getByText('Drag and drop categories to rearrange them. Changes are saved automatically.')
      .waitFor();
    const cards = s.page.getByTestId('category-card');
    await drag(s.page, cards.nth(0), cards.nth(1), 'below');
    await expect
      .poll(() => sent.filter((r) => r.method === 'PUT').length, { timeout: 10_000 })
      .toBe(1);
    expect(sent.find((r) => r.method === 'PUT')!.body).toEqual({
      action: 'reorder',
      items: [{ id: 2 }, { id: 1 }, { id: 3 }, { id: 4 }, { id: 5 }],
    });
    await expect
      .poll(() => s.console.includes('log: Order saved successfully'), { timeout: 10_000 })
      .toBe(true);
    // The table follows the dragged order; its Order column still shows the last load.
    await s.page.getByRole('button', { name: 'Table View' }).click();
    expect(await cellTexts(rows(), 0)).toEqual([
      'Meals',
      'Tiffin',
      'Beverages',
      'Desserts',
      'Seasonal Specials',
    ]);
    expect(await cellTexts(rows(), 2)).toEqual(['2', '1', '3', '4', '5']);
    expect((await serviceList('categories/list')).map((c) => c.id)).toEqual([2, 1, 3, 4, 5]);
  });

  it('alerts a failed load', async () => {
    const alerts = watchAlerts(s.page);
    await failNext(service, {
      path: 'categories/list',
      status: 403,
      body: { status: false, message: 'Only administrators may do this' },
    });
    await openScreen(s, site, 'admin/categories', admin());
    await expect
      .poll(() => alerts, { timeout: 20_000 })
      .toEqual(['Only administrators may do this']);
    expect(await s.page.getByText('No categories found').count()).toBe(1);
  });
});

describe('Products', () => {
  const rows = () => s.page.getByTestId('product-row');
  const zone = (categoryId: number) =>
    s.page.locator(`[data-testid="product-zone"][data-category="${categoryId}"]`);
  const zoneNames = (categoryId: number) =>
    zone(categoryId)
      .getByTestId('product-item')
      .evaluateAll((items) => items.map((i) => i.querySelector('span')?.textContent?.trim()));

  async function openProducts() {
    await openScreen(s, site, 'admin/products', admin());
    await waitForRows(rows(), 18);
  }

  it('shows the table and the groups of the rearrange view', async () => {
    await openProducts();
    expect(await s.page.getByRole('heading', { name: 'Products (18)' }).count()).toBe(1);
    const first = await rows()
      .first()
      .evaluate((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent?.trim()));
    expect(first).toEqual(['Idli', 'இட்லி', '₹ 45.00', '₹ 40.00', 'Tiffin', 'Yes', 'Edit']);
    expect(await cellTexts(rows(), 5)).toContain('No');
    await s.page.getByRole('button', { name: 'Rearrange' }).click();
    // "Seasonal Specials" has one product; every category here has some.
    const groups = s.page.getByTestId('product-group');
    expect(await groups.count()).toBe(5);
    expect(await groups.nth(4).textContent()).toContain('1 items');
    expect(await groups.nth(0).textContent()).toContain('6 items');
    expect(await zoneNames(3)).toEqual(['Filter Coffee', 'Masala Tea', 'Rose Milk', 'Buttermilk']);
  });

  it('reorders within a category, and refuses a drop onto another category', async () => {
    const sent = watchRequests(s.page, service);
    await openProducts();
    await s.page.getByRole('button', { name: 'Rearrange' }).click();
    const tiffin = ['Idli', 'Plain Dosa', 'Masala Dosa', 'Ven Pongal', 'Medu Vada', 'Poori'];
    const meals = [
      'South Indian Meals',
      'Curd Rice',
      'Lemon Rice',
      'Chicken Biryani',
      'Mutton Biryani',
    ];
    expect(await zoneNames(1)).toEqual(tiffin);

    // Onto the Meals list: it does not land there, and neither list changes.
    await drag(
      s.page,
      zone(1).getByTestId('product-item').nth(0),
      zone(2).getByTestId('product-item').nth(1),
      'middle',
    );
    expect(await zoneNames(1)).toEqual(tiffin);
    expect(await zoneNames(2)).toEqual(meals);
    const menu = (await serviceList('products/list')).map((p) => p.id);
    expect(menu.slice(0, 11)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);

    // Within its own list.
    const before = sent.filter((r) => r.method === 'PUT').length;
    await drag(
      s.page,
      zone(1).getByTestId('product-item').nth(0),
      zone(1).getByTestId('product-item').nth(1),
      'below',
    );
    expect(await zoneNames(1)).toEqual(['Plain Dosa', 'Idli', ...tiffin.slice(2)]);
    await expect
      .poll(() => sent.filter((r) => r.method === 'PUT').length, { timeout: 10_000 })
      .toBe(before + 1);
    expect(sent.filter((r) => r.method === 'PUT').at(-1)!.body).toEqual({
      action: 'reorder',
      items: [2, 1, 3, 4, 5, 6].map((id) => ({ id })),
    });
    await expect
      .poll(() => s.console.includes('log: Category 1 reordered.'), { timeout: 10_000 })
      .toBe(true);
    expect((await serviceList('products/list')).map((p) => p.id).slice(0, 6)).toEqual([
      2, 1, 3, 4, 5, 6,
    ]);
  });

  it('an edit sends prices as numbers and a missing tax as null', async () => {
    const sent = watchRequests(s.page, service);
    const listed = {
      id: 1,
      name: 'Idli',
      category_id: '1',
      name_unicode: 'இட்லி',
      original_price: '120.00',
      current_price: '110.50',
      is_veg: 1,
      is_available: 0,
      image_url: '',
      preparation_time: '10',
    };
    await failNext(service, {
      path: 'products/list',
      method: 'GET',
      status: 200,
      body: { status: true, products: [listed] },
    });
    await openScreen(s, site, 'admin/products', admin());
    await waitForRows(rows(), 1);
    await rows().first().getByRole('button', { name: 'Edit' }).click();
    expect(await dialog().getByLabel('Original Price').inputValue()).toBe('120');
    await dialog().getByLabel('Current Price').fill('99.5');
    await dialog().getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => dialog().count(), { timeout: 10_000 }).toBe(0);
    expect(sent.find((r) => r.method === 'PUT')!.body).toEqual({
      ...listed,
      category_id: 1,
      original_price: 120,
      current_price: 99.5,
      gst_percentage: null,
      is_veg: true,
      is_available: false,
    });
    // The list is loaded again from the service, which now holds the edit.
    await expect.poll(() => rows().count(), { timeout: 10_000 }).toBe(18);
    expect((await cellTexts(rows(), 3))[0]).toBe('₹ 99.50');
  });

  it('adds a product with the fixed fields of the form', async () => {
    const sent = watchRequests(s.page, service);
    await openProducts();
    await s.page.getByRole('button', { name: 'New Product' }).click();
    await dialog().getByLabel('Name', { exact: true }).fill('Kothu Parotta');
    await dialog().getByLabel('Category').selectOption({ label: 'Meals' });
    await dialog().getByLabel('Original Price').fill('150');
    await dialog().getByLabel('Current Price').fill('140.25');
    await dialog().getByLabel('Image URL').fill(`${service}images/parotta.svg`);
    await dialog().getByRole('button', { name: 'Create' }).click();
    await expect.poll(() => rows().count(), { timeout: 10_000 }).toBe(19);
    expect(sent.find((r) => r.method === 'POST')!.body).toEqual({
      name: 'Kothu Parotta',
      category_id: 2,
      name_unicode: '',
      original_price: 150,
      current_price: 140.25,
      gst_percentage: '',
      is_veg: false,
      is_available: true,
      image_url: `${service}images/parotta.svg`,
      preparation_time: '100',
    });
  });

  it('a refused add leaves the dialog open and shows nothing', async () => {
    await openProducts();
    await failNext(service, {
      path: 'products/add',
      status: 400,
      body: { status: false, message: 'Refused' },
    });
    await s.page.getByRole('button', { name: 'New Product' }).click();
    await dialog().getByLabel('Name', { exact: true }).fill('X');
    await dialog().getByLabel('Category').selectOption({ label: 'Meals' });
    await dialog().getByLabel('Original Price').fill('1');
    await dialog().getByLabel('Current Price').fill('1');
    await dialog().getByRole('button', { name: 'Create' }).click();
    await expect
      .poll(() => dialog().getByRole('button', { name: 'Create' }).isEnabled())
      .toBe(true);
    expect(await dialog().count()).toBe(1);
    expect(await s.page.getByRole('alert').count()).toBe(0);
    expect(await rows().count()).toBe(18);
  });
});
