import { describe, expect, it } from 'vitest';
import { pageSession, service, site } from './support/page-session';

describe('static shells', () => {
  it('serves the sign-in and splash shells as one file with relative module paths', async () => {
    const [login, splash] = await Promise.all(
      ['/login.html', '/splashscreen.html'].map((p) => fetch(site + p).then((r) => r.text())),
    );
    expect(splash).toBe(login);
    expect(login).toContain('import("./_app/immutable/entry/start.');
    expect(login).toContain('<link rel="icon" href="/favicon.png" />');
  });

  it('serves the application shell with absolute module paths and hover preloading', async () => {
    const index = await fetch(`${site}/index.html`).then((r) => r.text());
    expect(index).toContain('import("/_app/immutable/entry/app.');
    expect(index).toContain('base: ""');
    expect(index).toContain('data-sveltekit-preload-data="hover"');
    expect(index).toContain('<html lang="en">');
  });

  it('publishes the service base URL and the build stamp', async () => {
    const text = await fetch(`${site}/_app/env.js`).then((r) => r.text());
    expect(text).toContain(`PUBLIC_PROD_URL = ${JSON.stringify(service)}`);
    expect(text).toContain('PUBLIC_DEV_URL');
    const version = await fetch(`${site}/_app/version.json`).then((r) => r.json());
    expect(version.version).toMatch(/^\d{13}$/);
  });

  it.each([
    ['/bg.jpg', 'image/jpeg'],
    ['/login_bg.png', 'image/png'],
    ['/favicon.png', 'image/png'],
    ['/morvenline.png', 'image/png'],
    ['/fonts/BalooThambi2-Bold.ttf', 'application/font-sfnt'],
  ])('ships %s', async (path, type) => {
    const response = await fetch(site + path);
    expect(response.status).toBe(200);
    expect(response.headers.get('content-type')).toBe(type);
    expect((await response.arrayBuffer()).byteLength).toBeGreaterThan(1000);
  });
});

describe('pages in the browser', () => {
  const s = pageSession({ session: 'block' });

  it('declares the bold "Baloo Thambi 2" face from the local font file', async () => {
    await s.page.goto(`${site}/splashscreen`);
    await expect.poll(() => s.page.getByRole('heading', { name: 'morvenline' }).count()).toBe(1);
    const loaded = await s.page.evaluate(async () => {
      await document.fonts.load('700 16px "Baloo Thambi 2"');
      return [...document.fonts].some(
        (f) => f.family.replace(/"/g, '') === 'Baloo Thambi 2' && f.status === 'loaded',
      );
    });
    expect(loaded).toBe(true);
  });

  it('shows 404 and "Page Not Found" for an unknown address, with a way back', async () => {
    await s.page.goto(`${site}/no/such/page`);
    await expect.poll(() => s.page.getByTestId('error-status').textContent()).toContain('404');
    expect(await s.page.getByTestId('error-text').textContent()).toContain('Page Not Found');
    expect(await s.page.getByRole('link', { name: 'Home' }).getAttribute('href')).toBe('/');
    expect(await s.page.getByRole('button', { name: '← Go Back' }).count()).toBe(1);
    expect(s.console.some((l) => l.startsWith('error: Navigation error 404'))).toBe(true);
  });
});
