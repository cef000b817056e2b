import type { CategoriesPayload, Category, NewCategory } from '$lib/api/records';
import { serviceUrl } from '$lib/api/service';
import type { SessionData } from '$lib/session/session-data';
import {
  errorMessage,
  errorText,
  httpStatusText,
  messageOr,
  requestJson,
} from '$lib/people/request';
import { DEFAULT_CATEGORY_PICTURE } from './default-pictures';
import { reorder_request } from './reorder';

// The categories screen's calls.

type Session = Pick<SessionData, 'public_url' | 'restaurant' | 'auth_token'>;

const url = (data: Session, path: string) =>
  serviceUrl(data.public_url, data.restaurant ?? '', path);

export function new_category_form(): NewCategory {
  return { name: '', description: '', image_url: DEFAULT_CATEGORY_PICTURE };
}

export type CategoriesLoad = { ok: true; categories: Category[] } | { ok: false; alert: string };

export async function load_categories(
  data: Session,
  fetcher: typeof fetch = fetch,
): Promise<CategoriesLoad> {
  try {
    const answer = await requestJson<CategoriesPayload>(
      url(data, 'categories/list'),
      'GET',
      data.auth_token,
      undefined,
      fetcher,
    );
    if (!answer.ok || !answer.body.status) {
      return { ok: false, alert: messageOr(answer, httpStatusText(answer)) };
    }
    const list = answer.body.categories;
    return { ok: true, categories: Array.isArray(list) ? list : [] };
  } catch (err) {
    return { ok: false, alert: `Network error: ${errorMessage(err)}` };
  }
}

export type CategoryAdd =
  | { kind: 'created' }
  /** `status` false: nothing changes and nothing is shown. */
  | { kind: 'refused' }
  | { kind: 'failed'; error: string };

export async function add_category(
  data: Session,
  form: NewCategory,
  fetcher: typeof fetch = fetch,
): Promise<CategoryAdd> {
  try {
    const response = await fetcher(url(data, 'categories/add'), {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        Authorization: `Bearer ${data.auth_token ?? ''}`,
      },
      body: JSON.stringify({
        name: form.name,
        description: form.description,
        image_url: form.image_url,
      }),
    });
    if (!response.ok) throw new Error(`Error: ${response.status} ${response.statusText}`);
    const body = (await response.json()) as { status?: boolean };
    return body?.status ? { kind: 'created' } : { kind: 'refused' };
  } catch (err) {
    return { kind: 'failed', error: `Error creating category:${errorText(err)}` };
  }
}

/** Sends the new order of every category; the outcome goes to the console only. */
export async function save_category_order(
  data: Session,
  categories: readonly { id: number }[],
  fetcher: typeof fetch = fetch,
): Promise<void> {
  try {
    const answer = await requestJson(
      url(data, 'categories/list'),
      'PUT',
      data.auth_token,
      reorder_request(categories),
      fetcher,
    );
    if (answer.body.status) console.log('Order saved successfully');
  } catch (err) {
    console.error('Reorder failed', err);
  }
}
