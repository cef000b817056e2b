import type { Locator, Page } from 'playwright-core';
import { expect } from 'vitest';

export const DEMO = 'morvenline-demo';
export const DEMO_NAME = 'Morvenline Demo Restaurant';
export const SETTINGS_FILE = 'morvenline_settings.json';

/** The page's browser storage, without the router's own "sveltekit:" entries. */
export async function storage(page: Page) {
  return page.evaluate(() => {
    const own = (s: Storage) =>
      Object.fromEntries(Object.entries(s).filter(([k]) => !k.startsWith('sveltekit:')));
    return {
      local: own(localStorage) as Record<string, string>,
      session: own(sessionStorage) as Record<string, string>,
    };
  });
}

/** Waits until the address is `path` (and the router has settled there). */
export async function waitForPath(page: Page, path: string): Promise<void> {
  await page.waitForURL((url) => url.pathname === path, { timeout: 20_000 });
}

export async function signInAs(page: Page, username: string, password: string): Promise<void> {
  await page.getByLabel('Username').fill(username);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign In' }).click();
}

export interface StorageSeed {
  local?: Record<string, string>;
  session?: Record<string, string>;
}

/** The storage of a signed-in session: the stored restaurant and the sign-in's session keys. */
export function sessionSeed(
  role: 'admin' | 'cashier',
  username: string,
  token: string | null,
  restaurant = DEMO,
): StorageSeed {
  const session: Record<string, string> = { user_type: role, username };
  if (token !== null) session.bauth = token;
  return { local: { restaurant }, session };
}

/** Opens the site's splash screen and seeds the storage of its origin. */
export async function seedStorage(page: Page, site: string, seed: StorageSeed): Promise<void> {
  await page.goto(`${site}/splashscreen`);
  await page.evaluate((s) => {
    for (const [k, v] of Object.entries(s.local ?? {})) localStorage.setItem(k, v);
    for (const [k, v] of Object.entries(s.session ?? {})) sessionStorage.setItem(k, v);
  }, seed);
}

/** Seeds storage of the current origin, then opens `path`. */
export async function openWith(
  page: Page,
  site: string,
  path: string,
  seed: StorageSeed,
): Promise<void> {
  await seedStorage(page, site, seed);
  await page.goto(`${site}${path}`);
}

/**
 * The scrolling column that holds `node`: the nearest ancestor that scrolls vertically. It runs in
 * the page, handed over as its text (`columnOf.toString()`), so it uses nothing from outside.
 */
export function columnOf(node: Element): Element {
  let column: Element | null = node.parentElement;
  while (
    column &&
    !(
      ['auto', 'scroll'].includes(getComputedStyle(column).overflowY) &&
      column.scrollHeight > column.clientHeight
    )
  )
    column = column.parentElement;
  if (!column) throw new Error('no scrolling column');
  return column;
}

/** Waits until the list has `count` rows: a screen's first answer can be slow on a busy machine. */
export async function waitForRows(rows: Locator, count: number): Promise<void> {
  await expect.poll(() => rows.count(), { timeout: 20_000 }).toBe(count);
}
