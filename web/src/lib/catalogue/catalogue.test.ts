import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Category, Product } from '$lib/api/records';
import { json, startLoopbackService, type Reply } from '$lib/testing/loopback-service';
import { add_category } from './categories';
import { DEFAULT_CATEGORY_PICTURE, DEFAULT_PRODUCT_PICTURE } from './default-pictures';
import {
  add_product,
  category_label,
  edit_product,
  edit_product_form,
  group_products,
  new_product_body,
  new_product_form,
} from './products';
import { reorder_request } from './reorder';

const product = (id: number, category_id: number, extra: Partial<Product> = {}): Product => ({
  id,
  name: `P${id}`,
  category_id,
  name_unicode: null,
  original_price: '10.00',
  gst_percentage: 5,
  current_price: '9.00',
  is_veg: 1,
  is_available: 1,
  image_url: '',
  preparation_time: '10',
  ...extra,
});
const category = (id: number): Category => ({ id, name: `C${id}`, image_url: '' });

describe('grouping', () => {
  it('groups in category order, keeps product order, drops unknown categories', () => {
    const groups = group_products(
      [category(2), category(1), category(3)],
      [product(5, 1), product(6, 2), product(7, 9), product(8, 1)],
    );
    expect([...groups.keys()]).toEqual([2, 1, 3]);
    expect(groups.get(1)!.map((p) => p.id)).toEqual([5, 8]);
    expect(groups.get(2)!.map((p) => p.id)).toEqual([6]);
    expect(groups.get(3)).toEqual([]);
  });

  it('names the category, or shows the raw id', () => {
    expect(category_label([category(1)], 1)).toBe('C1');
    expect(category_label([category(1)], 9)).toBe('9');
  });

  it('a reorder names ids only, top first', () => {
    expect(reorder_request([product(3, 1), product(1, 1)])).toEqual({
      action: 'reorder',
      items: [{ id: 3 }, { id: 1 }],
    });
  });
});

describe('product forms', () => {
  it('a new product starts with the defaults and goes out with its fixed fields', () => {
    const form = new_product_form();
    expect(form.image_url).toBe(DEFAULT_PRODUCT_PICTURE);
    expect(DEFAULT_PRODUCT_PICTURE.endsWith('/morvenline_pizza.png')).toBe(true);
    expect(DEFAULT_CATEGORY_PICTURE.endsWith('/morvenline_default_category.png')).toBe(true);
    const body = new_product_body({
      ...form,
      name: 'Tea',
      category_id: 3,
      original_price: 20,
      current_price: '18.5',
    });
    expect(body).toEqual({
      name: 'Tea',
      category_id: 3,
      name_unicode: '',
      original_price: 20,
      current_price: 18.5,
      gst_percentage: '',
      is_veg: false,
      is_available: true,
      image_url: DEFAULT_PRODUCT_PICTURE,
      preparation_time: '100',
    });
  });

  it('an edit converts prices to numbers, flags to booleans, a missing tax to null', () => {
    const listed = product(4, 2, {
      original_price: '120.00',
      current_price: '99.50',
      is_veg: 0,
      category_id: '2' as unknown as number,
      sort_order: 3,
    } as Partial<Product>);
    delete (listed as Partial<Product>).gst_percentage;
    const form = edit_product_form(listed);
    expect(JSON.parse(JSON.stringify(form))).toEqual({
      id: 4,
      name: 'P4',
      category_id: 2,
      name_unicode: null,
      original_price: 120,
      gst_percentage: null,
      current_price: 99.5,
      is_veg: false,
      is_available: true,
      image_url: '',
      preparation_time: '10',
      sort_order: 3,
    });
  });
});

describe('catalogue writes over HTTP', () => {
  let reply: () => Reply = () => json(200, { status: true });
  let service: Awaited<ReturnType<typeof startLoopbackService>>;
  beforeAll(async () => {
    service = await startLoopbackService(() => reply());
  });
  afterAll(() => service.close());
  const data = () => ({ public_url: service.base, restaurant: 'demo', auth_token: 'tok' });
  const newCategory = { name: 'N', description: '', image_url: '' };

  it.each([
    [json(200, { status: true }), { kind: 'created' }],
    [json(200, { status: false }), { kind: 'refused' }],
    [
      json(500, { status: false }),
      { kind: 'failed', error: 'Error creating category:Error: Error: 500 Internal Server Error' },
    ],
  ])('category add answered %j', async (answer, outcome) => {
    reply = () => answer;
    expect(await add_category(data(), newCategory)).toEqual(outcome);
  });

  it('a product add or edit refused with an HTTP error changes nothing and shows nothing', async () => {
    reply = () => json(400, { status: false, message: 'bad' });
    expect(await add_product(data(), new_product_form())).toEqual({ kind: 'refused' });
    expect(await edit_product(data(), edit_product_form(product(1, 1)))).toEqual({
      kind: 'refused',
    });
    expect(service.seen.at(-1)!.method).toBe('PUT');
  });

  it('an answer that is not JSON is an error with its message', async () => {
    reply = () => ({ status: 502, body: 'Bad gateway', contentType: 'text/plain' });
    const outcome = await add_product(data(), new_product_form());
    expect(outcome.kind).toBe('failed');
    expect((outcome as { error: string }).error).toMatch(/^Error: /);
  });
});
