// Categories and products: the order-entry menu, the catalogue lists, adds, edits and reorders.
import { ok } from '../lib/envelope.js';
import { fail, isPlainObject } from '../lib/http.js';
import { isBlank, money, optionalText, parseAmount, parseFlag, parseId } from '../lib/values.js';

const bySortOrder = (a, b) => (a.sort_order ?? 0) - (b.sort_order ?? 0) || a.id - b.id;

export function sortedCategories(r) {
  return [...r.categories].sort(bySortOrder);
}

// Products in menu order: by their category's place, then their own place in it.
export function sortedProducts(r) {
  const place = new Map(sortedCategories(r).map((c, i) => [c.id, i]));
  const rank = (p) => place.get(p.category_id) ?? Number.MAX_SAFE_INTEGER;
  return [...r.products].sort((a, b) => rank(a) - rank(b) || bySortOrder(a, b));
}

function requiredText(value, field) {
  if (typeof value !== 'string' || value.trim() === '') throw fail(400, `${field} is required`);
  return value.trim();
}

function price(value, field) {
  const n = parseAmount(value);
  if (Number.isNaN(n) || n < 0) throw fail(400, `${field} must be a number`);
  return money(n);
}

function gst(value) {
  if (isBlank(value)) return 0;
  const n = parseAmount(value);
  if (Number.isNaN(n) || n < 0 || n > 100) throw fail(400, 'gst_percentage must be a number from 0 to 100');
  return n;
}

function flag(value, field) {
  const f = parseFlag(value);
  if (f === undefined) throw fail(400, `${field} must be true or false`);
  return f;
}

function categoryOf(r, value) {
  const id = parseId(value);
  const category = id === undefined ? undefined : r.categories.find((c) => c.id === id);
  if (!category) throw fail(400, `Unknown category: ${value ?? ''}`);
  return category;
}

// The product fields an add or an edit may set, each checked and converted.
const PRODUCT_FIELDS = {
  name: (r, v) => requiredText(v, 'name'),
  category_id: (r, v) => categoryOf(r, v).id,
  name_unicode: (r, v) => optionalText(v),
  original_price: (r, v) => price(v, 'original_price'),
  gst_percentage: (r, v) => gst(v),
  current_price: (r, v) => price(v, 'current_price'),
  is_veg: (r, v) => flag(v, 'is_veg'),
  is_available: (r, v) => flag(v, 'is_available'),
  image_url: (r, v) => optionalText(v),
  preparation_time: (r, v) => (isBlank(v) ? '' : String(v)),
};

// A reorder body: { action: "reorder", items: [{ id }, ...] } naming records of `list` once each.
function reorderIds(body, list, what) {
  if (body.action !== 'reorder') throw fail(400, `Unsupported action: ${body.action}`);
  if (!Array.isArray(body.items)) throw fail(400, 'items must be a list');
  const seen = new Set();
  return body.items.map((item) => {
    const id = isPlainObject(item) ? parseId(item.id) : undefined;
    if (id === undefined || !list.some((x) => x.id === id))
      throw fail(400, `Unknown ${what}: ${item?.id ?? item}`);
    if (seen.has(id)) throw fail(400, `${what} ${id} listed twice`);
    seen.add(id);
    return id;
  });
}

// Places the named records first, in the given order, and the others after them as they were.
function applyOrder(records, ids) {
  const rest = records.filter((x) => !ids.includes(x.id)).sort(bySortOrder);
  ids.forEach((id, i) => (records.find((x) => x.id === id).sort_order = i + 1));
  rest.forEach((x, i) => (x.sort_order = ids.length + i + 1));
}

export const catalogueRoutes = [
  {
    method: 'GET',
    pattern: /^products\/categorized$/,
    handler: ({ r }) => {
      const products = sortedProducts(r);
      return ok('Products fetched successfully', {
        categories: sortedCategories(r).map((c) => ({
          ...c,
          products: products.filter((p) => p.category_id === c.id),
        })),
      });
    },
  },
  {
    method: 'GET',
    pattern: /^categories\/list$/,
    handler: ({ r }) => ok('Categories fetched successfully', { categories: sortedCategories(r) }),
  },
  {
    method: 'PUT',
    pattern: /^categories\/list$/,
    admin: true,
    handler: ({ r, body }) => {
      if (!isPlainObject(body)) throw fail(400, 'Body must be a JSON object');
      applyOrder(r.categories, reorderIds(body, r.categories, 'category'));
      return ok('Categories reordered successfully');
    },
  },
  {
    method: 'POST',
    pattern: /^categories\/add$/,
    admin: true,
    handler: ({ r, store, body }) => {
      if (!isPlainObject(body)) throw fail(400, 'Body must be a JSON object');
      const name = requiredText(body.name, 'name');
      if (r.categories.some((c) => c.name.toLowerCase() === name.toLowerCase())) {
        throw fail(409, 'A category with this name already exists');
      }
      r.categories.push({
        id: store.takeId(r, 'categories'),
        name,
        description: typeof body.description === 'string' ? body.description : '',
        image_url: typeof body.image_url === 'string' ? body.image_url : '',
        sort_order: r.categories.reduce((max, c) => Math.max(max, c.sort_order ?? 0), 0) + 1,
        is_active: 1,
      });
      return ok('Category created successfully');
    },
  },
  {
    method: 'GET',
    pattern: /^products\/list$/,
    handler: ({ r }) => ok('Products fetched successfully', { products: sortedProducts(r) }),
  },
  {
    // Two kinds of body: a reorder (it has `action`) or a whole product to update (it has `id`).
    method: 'PUT',
    pattern: /^products\/list$/,
    admin: true,
    handler: ({ r, body }) => {
      if (!isPlainObject(body)) throw fail(400, 'Body must be a JSON object');
      if ('action' in body) {
        const ids = reorderIds(body, r.products, 'product');
        const categories = new Set(ids.map((id) => r.products.find((p) => p.id === id).category_id));
        if (categories.size > 1) throw fail(400, 'A reorder must name products of one category');
        const [categoryId] = categories;
        applyOrder(
          r.products.filter((p) => p.category_id === categoryId),
          ids,
        );
        return ok('Products reordered successfully');
      }
      const id = parseId(body.id);
      const product = id === undefined ? undefined : r.products.find((p) => p.id === id);
      if (!product) throw fail(404, 'Product not found');
      const changes = {};
      for (const [field, convert] of Object.entries(PRODUCT_FIELDS)) {
        if (field in body) changes[field] = convert(r, body[field]);
      }
      Object.assign(product, changes);
      return ok('Product updated successfully');
    },
  },
  {
    method: 'POST',
    pattern: /^products\/add$/,
    admin: true,
    handler: ({ r, store, body }) => {
      if (!isPlainObject(body)) throw fail(400, 'Body must be a JSON object');
      const values = {};
      for (const [field, convert] of Object.entries(PRODUCT_FIELDS)) {
        const missing = body[field] === undefined;
        if (missing && ['name', 'category_id', 'original_price', 'current_price'].includes(field)) {
          throw fail(400, `${field} is required`);
        }
        values[field] = missing
          ? ({ is_veg: 0, is_available: 1, preparation_time: '' }[field] ?? null)
          : convert(r, body[field]);
      }
      if (values.gst_percentage === null) values.gst_percentage = 0;
      const inCategory = r.products.filter((p) => p.category_id === values.category_id);
      r.products.push({
        id: store.takeId(r, 'products'),
        ...values,
        sort_order: inCategory.reduce((max, p) => Math.max(max, p.sort_order ?? 0), 0) + 1,
      });
      return ok('Product created successfully');
    },
  },
];
