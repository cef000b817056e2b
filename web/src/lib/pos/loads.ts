import { callService, serviceHeaders, serviceUrl } from '$lib/api/service';
import type { CategorizedPayload, Category, DataPayload } from '$lib/api/records';
import { first_of_each_id } from '$lib/api/unique-ids';
import { activeCategories } from './choices';

// The two service loads of the order-entry screen.

export interface LoadTarget {
  public_url: string;
  restaurant: string | null;
  token: string | null;
  fetcher?: typeof fetch;
}

export type CategoriesOutcome =
  { ok: true; categories: Category[] } | { ok: false; message: string | null };

/** status true: the active categories; status false: its message. A failed request throws. */
export async function load_categories(target: LoadTarget): Promise<CategoriesOutcome> {
  const answer = await callService<CategorizedPayload>(
    serviceUrl(target.public_url, target.restaurant ?? '', 'products/categorized'),
    { headers: serviceHeaders(target.token) },
    target.fetcher,
  );
  if (!answer.body) throw new Error(`HTTP ${answer.httpStatus} without a JSON answer`);
  if (answer.body.status === true) {
    const served = Array.isArray(answer.body.categories) ? answer.body.categories : [];
    // Each category and each product of a category once: the sidebar and the grid are keyed by id.
    const categories = first_of_each_id(activeCategories(served), 'Categories').map((c) =>
      Array.isArray(c.products)
        ? { ...c, products: first_of_each_id(c.products, `Products of "${c.name}"`) }
        : c,
    );
    return { ok: true, categories };
  }
  return { ok: false, message: answer.body.message ?? null };
}

/** The tables, waiters and clients; null when the answer is not a success. */
export async function load_pos_data(target: LoadTarget): Promise<DataPayload | null> {
  const answer = await callService<DataPayload>(
    serviceUrl(target.public_url, target.restaurant ?? '', 'data'),
    { headers: serviceHeaders(target.token) },
    target.fetcher,
  );
  if (!answer.body || answer.body.status !== true) return null;
  // Each once: the drawers' lists and the waiter cycle go by id.
  return {
    seating_tables: first_of_each_id(answer.body.seating_tables ?? [], 'Tables'),
    waiters: first_of_each_id(answer.body.waiters ?? [], 'Waiters'),
    clients: first_of_each_id(answer.body.clients ?? [], 'Clients'),
  };
}

export interface PosScreenLoads {
  categories: (categories: Category[]) => void;
  /** A refusal's message for the banner. */
  error: (text: string | null) => void;
  lists: (lists: DataPayload) => void;
}

/** Both loads side by side; a load that fails is logged and leaves the screen as it was. */
export async function load_pos_screen(target: LoadTarget, show: PosScreenLoads): Promise<void> {
  await Promise.all([
    (async () => {
      try {
        const outcome = await load_categories(target);
        if (outcome.ok) show.categories(outcome.categories);
        else show.error(outcome.message);
      } catch (err) {
        console.error('Failed to load categories:', err);
      }
    })(),
    (async () => {
      try {
        const lists = await load_pos_data(target);
        if (lists) show.lists(lists);
        else console.error('Failed to load tables, waiters and clients.');
      } catch (err) {
        console.error('Failed to load tables, waiters and clients:', err);
      }
    })(),
  ]);
}
