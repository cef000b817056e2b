import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { reset, session, startServiceProcess } from '../testing/service-process.js';

let svc;
let admin;
before(async () => {
  svc = await startServiceProcess();
  admin = await session(svc.baseUrl, 'admin');
});
after(() => svc.stop());
beforeEach(() => reset(svc.baseUrl));

const ids = (list) => list.map((x) => x.id);

describe('menu of the order-entry screen', () => {
  test('lists every category with its products, flags as 1 and 0, Tamil names and prices as served', async () => {
    const { body } = await admin.get('products/categorized');
    assert.equal(body.status, true);
    assert.deepEqual(
      body.categories.map((c) => [c.name, c.is_active, c.products.length]),
      [
        ['Tiffin', 1, 6],
        ['Meals', 1, 5],
        ['Beverages', 1, 4],
        ['Desserts', 1, 2],
        ['Seasonal Specials', 0, 1],
      ],
    );
    const idli = body.categories[0].products[0];
    assert.deepEqual(
      {
        name: idli.name,
        name_unicode: idli.name_unicode,
        category_id: idli.category_id,
        current_price: idli.current_price,
        is_available: idli.is_available,
        is_veg: idli.is_veg,
      },
      {
        name: 'Idli',
        name_unicode: 'இட்லி',
        category_id: 1,
        current_price: '40.00',
        is_available: 1,
        is_veg: 1,
      },
    );
    assert.equal(body.categories[0].products.find((p) => p.name === 'Poori').is_available, 0);
    assert.match(idli.image_url, /^http:\/\/127\.0\.0\.1:\d+\/images\/idli\.svg$/);
  });

  test('sample pictures are served from the service itself', async () => {
    const { body } = await admin.get('categories/list');
    const res = await fetch(body.categories[0].image_url);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'image/svg+xml');
    assert.match(await res.text(), /^<svg .*>TI<\/text><\/svg>$/s);
  });
});

describe('categories', () => {
  test('an added category is listed last with the next place', async () => {
    const add = await admin.post('categories/add', {
      name: 'Chaats',
      description: 'Evening snacks',
      image_url: 'x.png',
    });
    assert.deepEqual(add.body, { status: true, message: 'Category created successfully' });
    const list = (await admin.get('categories/list')).body.categories;
    assert.deepEqual(list.at(-1), {
      id: 6,
      name: 'Chaats',
      description: 'Evening snacks',
      image_url: 'x.png',
      sort_order: 6,
      is_active: 1,
    });
    const dup = await admin.post('categories/add', { name: 'chaats' });
    assert.equal(dup.status, 409);
    assert.equal((await admin.post('categories/add', { name: '  ' })).status, 400);
  });

  test('a reorder is kept and shows in every later list', async () => {
    const order = [4, 1, 5, 3, 2];
    const res = await admin.put('categories/list', { action: 'reorder', items: order.map((id) => ({ id })) });
    assert.equal(res.body.status, true);
    const list = (await admin.get('categories/list')).body.categories;
    assert.deepEqual(ids(list), order);
    assert.deepEqual(
      list.map((c) => c.sort_order),
      [1, 2, 3, 4, 5],
    );
    assert.deepEqual(ids((await admin.get('products/categorized')).body.categories), order);
    assert.equal(
      (await admin.get('products/list')).body.products[0].category_id,
      4,
      'products follow their categories',
    );
  });

  for (const [what, body, message] of [
    ['an unknown id', { action: 'reorder', items: [{ id: 1 }, { id: 99 }] }, 'Unknown category: 99'],
    ['a repeated id', { action: 'reorder', items: [{ id: 1 }, { id: 1 }] }, 'category 1 listed twice'],
    ['another action', { action: 'shuffle', items: [] }, 'Unsupported action: shuffle'],
  ]) {
    test(`a reorder with ${what} is refused and changes nothing`, async () => {
      const res = await admin.put('categories/list', body);
      assert.equal(res.status, 400);
      assert.deepEqual(res.body, { status: false, message });
      assert.deepEqual(ids((await admin.get('categories/list')).body.categories), [1, 2, 3, 4, 5]);
    });
  }
});

describe('products', () => {
  test('an added product takes flags as 1 and 0, prices as two-decimal texts and shows on the menu', async () => {
    const res = await admin.post('products/add', {
      name: 'Onion Uttapam',
      category_id: 1,
      name_unicode: 'வெங்காய ஊத்தப்பம்',
      original_price: 95,
      current_price: 89.5,
      gst_percentage: '',
      is_veg: true,
      is_available: true,
      image_url: '',
      preparation_time: '100',
    });
    assert.deepEqual(res.body, { status: true, message: 'Product created successfully' });
    const tiffin = (await admin.get('products/categorized')).body.categories[0].products;
    assert.deepEqual(tiffin.at(-1), {
      id: 19,
      name: 'Onion Uttapam',
      category_id: 1,
      name_unicode: 'வெங்காய ஊத்தப்பம்',
      original_price: '95.00',
      gst_percentage: 0,
      current_price: '89.50',
      is_veg: 1,
      is_available: 1,
      image_url: null,
      preparation_time: '100',
      sort_order: 7,
    });
  });

  test('an edit sent back whole changes the product, flags kept as 1 and 0', async () => {
    const listed = (await admin.get('products/list')).body.products.find((p) => p.id === 5);
    const edit = {
      ...listed,
      name: 'Medu Vada (2 pcs)',
      current_price: 35,
      original_price: 30,
      gst_percentage: null,
      is_available: false,
      category_id: 1,
    };
    const res = await admin.put('products/list', edit);
    assert.deepEqual(res.body, { status: true, message: 'Product updated successfully' });
    const after = (await admin.get('products/list')).body.products.find((p) => p.id === 5);
    assert.equal(after.name, 'Medu Vada (2 pcs)');
    assert.equal(after.current_price, '35.00');
    assert.equal(after.gst_percentage, 0);
    assert.equal(after.is_available, 0);
    assert.equal(after.sort_order, listed.sort_order, 'the place is the service own');
  });

  test('products are reordered within their category', async () => {
    const res = await admin.put('products/list', { action: 'reorder', items: [{ id: 15 }, { id: 12 }] });
    assert.equal(res.body.status, true);
    const beverages = (await admin.get('products/categorized')).body.categories[2].products;
    assert.deepEqual(ids(beverages), [15, 12, 13, 14]);
    const all = ids((await admin.get('products/list')).body.products);
    assert.deepEqual(all.slice(11, 15), [15, 12, 13, 14]);
  });

  for (const [what, method, body, status, message] of [
    [
      'a reorder across categories',
      'PUT',
      { action: 'reorder', items: [{ id: 1 }, { id: 7 }] },
      400,
      'A reorder must name products of one category',
    ],
    ['an edit of an unknown product', 'PUT', { id: 404, name: 'X' }, 404, 'Product not found'],
    [
      'an edit with a price that is not a number',
      'PUT',
      { id: 1, current_price: null },
      400,
      'current_price must be a number',
    ],
    [
      'an add to an unknown category',
      'POST',
      { name: 'X', category_id: 9, original_price: 1, current_price: 1 },
      400,
      'Unknown category: 9',
    ],
    [
      'an add without a price',
      'POST',
      { name: 'X', category_id: 1, original_price: 1 },
      400,
      'current_price is required',
    ],
  ]) {
    test(`${what} is refused`, async () => {
      const res = await (method === 'PUT'
        ? admin.put('products/list', body)
        : admin.post('products/add', body));
      assert.equal(res.status, status);
      assert.deepEqual(res.body, { status: false, message });
      assert.equal((await admin.get('products/list')).body.products.length, 18);
    });
  }
});
