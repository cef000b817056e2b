import type { Category, Product, ProductsPayload, CategoriesPayload } from '$lib/api/records';
import { serviceUrl } from '$lib/api/service';
import type { SessionData } from '$lib/session/session-data';
import { errorMessage, requestJson } from '$lib/people/request';
import { DEFAULT_PRODUCT_PICTURE } from './default-pictures';
import { reorder_request } from './reorder';

// The products screen: its lists, the grouping by category that the rearrange view shows, the
// add and edit forms with their conversions, and its calls.

type Session = Pick<SessionData, 'public_url' | 'restaurant' | 'auth_token'>;

const url = (data: Session, path: string) =>
  serviceUrl(data.public_url, data.restaurant ?? '', path);

/** The add dialog's form. Number fields hold "" until typed in. */
export interface NewProductForm {
  name: string;
  category_id: number | string;
  name_unicode: string;
  original_price: number | string;
  gst_percentage: number | string;
  current_price: number | string;
  is_veg: boolean;
  is_available: boolean;
  image_url: string;
  preparation_time: string;
}

export function new_product_form(): NewProductForm {
  return {
    name: '',
    category_id: '',
    name_unicode: '',
    original_price: '',
    gst_percentage: '',
    current_price: '',
    is_veg: false,
    is_available: true,
    image_url: DEFAULT_PRODUCT_PICTURE,
    preparation_time: '100',
  };
}

/** The body of products/add: the whole form, prices as numbers, flags as booleans. */
export function new_product_body(form: NewProductForm): Record<string, unknown> {
  return {
    name: form.name,
    category_id: form.category_id,
    name_unicode: form.name_unicode,
    original_price: Number(form.original_price),
    current_price: Number(form.current_price),
    gst_percentage: '',
    is_veg: Boolean(form.is_veg),
    is_available: Boolean(form.is_available),
    image_url: form.image_url,
    preparation_time: form.preparation_time,
  };
}

/** The edit dialog's form: every key of the listed product, converted. */
export type EditProductForm = Omit<
  Product,
  'is_veg' | 'is_available' | 'original_price' | 'gst_percentage' | 'current_price' | 'category_id'
> & {
  is_veg: boolean;
  is_available: boolean;
  original_price: number;
  gst_percentage: number;
  current_price: number;
  category_id: number;
  [key: string]: unknown;
};

/**
 * A copy of a listed product with booleans for its flags, decimal numbers for its prices and
 * tax (NaN when missing or not numeric, which is sent as null) and an integer category.
 */
export function edit_product_form(product: Product): EditProductForm {
  const copy = JSON.parse(JSON.stringify(product)) as Record<string, unknown>;
  return {
    ...copy,
    is_veg: Boolean(copy.is_veg),
    is_available: Boolean(copy.is_available),
    original_price: parseFloat(String(copy.original_price)),
    gst_percentage: parseFloat(String(copy.gst_percentage)),
    current_price: parseFloat(String(copy.current_price)),
    category_id: parseInt(String(copy.category_id), 10),
  } as EditProductForm;
}

export type Groups = Map<number, Product[]>;

/**
 * For each category, in list order, the products of that category in product-list order.
 * Products of a category not in the list belong to no group.
 */
export function group_products(
  categories: readonly Category[],
  products: readonly Product[],
): Groups {
  const groups: Groups = new Map(categories.map((c) => [c.id, [] as Product[]]));
  for (const p of products) groups.get(p.category_id)?.push(p);
  return groups;
}

/** The table's category column: the category's name, else the raw id. */
export function category_label(categories: readonly Category[], categoryId: unknown): string {
  const found = categories.find((c) => c.id === categoryId);
  return found ? found.name : String(categoryId ?? '');
}

/** "1 items", "3 items". */
export const items_chip = (n: number) => `${n} items`;

export async function load_product_categories(
  data: Session,
  fetcher: typeof fetch = fetch,
): Promise<Category[] | null> {
  try {
    const answer = await requestJson<CategoriesPayload>(
      url(data, 'categories/list'),
      'GET',
      data.auth_token,
      undefined,
      fetcher,
    );
    return answer.body.status && Array.isArray(answer.body.categories)
      ? answer.body.categories
      : null;
  } catch (err) {
    console.error('Network Error during category fetch:', err);
    return null;
  }
}

export async function load_products(
  data: Session,
  fetcher: typeof fetch = fetch,
): Promise<Product[] | null> {
  try {
    const answer = await requestJson<ProductsPayload>(
      url(data, 'products/list'),
      'GET',
      data.auth_token,
      undefined,
      fetcher,
    );
    return answer.body.status && Array.isArray(answer.body.products) ? answer.body.products : null;
  } catch (err) {
    console.error('Network Error during product fetch:', err);
    return null;
  }
}

/** An add or an edit: true for `status` true; a thrown error gives its text. */
export type ProductWrite =
  { kind: 'saved' } | { kind: 'refused' } | { kind: 'failed'; error: string };

async function write(
  data: Session,
  method: 'POST' | 'PUT',
  path: string,
  body: unknown,
  fetcher: typeof fetch,
): Promise<ProductWrite> {
  try {
    const answer = await requestJson(url(data, path), method, data.auth_token, body, fetcher);
    return answer.body.status ? { kind: 'saved' } : { kind: 'refused' };
  } catch (err) {
    return { kind: 'failed', error: `Error: ${errorMessage(err)}` };
  }
}

export function add_product(data: Session, form: NewProductForm, fetcher: typeof fetch = fetch) {
  return write(data, 'POST', 'products/add', new_product_body(form), fetcher);
}

export function edit_product(data: Session, form: EditProductForm, fetcher: typeof fetch = fetch) {
  return write(data, 'PUT', 'products/list', form, fetcher);
}

/** Sends the new order of one category's products; the outcome goes to the console only. */
export async function save_product_order(
  data: Session,
  categoryId: number,
  group: readonly { id: number }[],
  fetcher: typeof fetch = fetch,
): Promise<void> {
  try {
    const answer = await requestJson(
      url(data, 'products/list'),
      'PUT',
      data.auth_token,
      reorder_request(group),
      fetcher,
    );
    if (answer.body.status) console.log(`Category ${categoryId} reordered.`);
  } catch (err) {
    console.error('Reorder failed', err);
  }
}
