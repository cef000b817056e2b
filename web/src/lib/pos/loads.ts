import { callService, serviceHeaders, serviceUrl } from '$lib/api/service';
import type { CategorizedPayload, Category, DataPayload } from '$lib/api/records';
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
  if (answer.body.status === true)
    return {
      ok: true,
      categories: activeCategories(
        Array.isArray(answer.body.categories) ? answer.body.categories : [],
      ),
    };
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
  return {
    seating_tables: answer.body.seating_tables ?? [],
    waiters: answer.body.waiters ?? [],
    clients: answer.body.clients ?? [],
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
