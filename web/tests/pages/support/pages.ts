import type { Page } from 'playwright-core';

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

/** Seeds storage of the current origin, then opens `path`. */
export async function openWith(
  page: Page,
  site: string,
  path: string,
  seed: { local?: Record<string, string>; session?: Record<string, string> },
): Promise<void> {
  await page.goto(`${site}/splashscreen`);
  await page.evaluate((s) => {
    for (const [k, v] of Object.entries(s.local ?? {})) localStorage.setItem(k, v);
    for (const [k, v] of Object.entries(s.session ?? {})) sessionStorage.setItem(k, v);
  }, seed);
  await page.goto(`${site}${path}`);
}
