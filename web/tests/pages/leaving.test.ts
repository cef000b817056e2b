import type { Browser, Route } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, inject, it } from 'vitest';
import { openScreen, sessionSeed, tokenOf, watchAlerts } from './admin-support';
import { patientPolls } from './pos-support';
import { launchBrowser, openSession, type Session } from './support/browser';
import { DEMO, waitForPath } from './support/pages';

// A screen left while its load is pending: the load's failure alerts nothing, whether the app
// shows another screen or the document itself is being left (the desktop engine then fails the
// pending fetch, "Load failed", while the page can still alert). A screen that is still shown
// alerts it as before.

const site = inject('siteUrl');
const service = inject('serviceUrl');
const passwords = inject('passwords');

let browser: Browser;
let s: Session;
let token: string;
beforeAll(async () => {
  patientPolls();
  browser = await launchBrowser();
  token = await tokenOf(service, 'admin', passwords.admin);
});
afterAll(async () => {
  await browser?.close();
});
beforeEach(async () => {
  s = await openSession(browser);
});
afterEach(async () => {
  await s?.close();
});

/** Opens the screen with its load held back; gives the held request. */
async function openHeld(screen: string, call: string): Promise<Route> {
  const held: Route[] = [];
  await s.page.route(
    (url) => url.href.startsWith(service) && url.pathname.includes(call),
    (route) => {
      if (route.request().method() === 'OPTIONS') return route.continue();
      held.push(route);
    },
  );
  await openScreen(s, site, screen, sessionSeed('admin', 'admin', token));
  await expect.poll(() => held.length).toBe(1);
  return held[0];
}

const LEAVE = {
  /** Another screen of the app, from the sidebar. */
  app: async () => {
    await s.page.getByRole('link', { name: 'Waiters' }).click();
    await waitForPath(s.page, `/dash/${DEMO}/admin/sellers`);
  },
  /** The document is being left: the engine's order, its unload first, then the loads fail. */
  document: () => s.page.evaluate(() => void window.dispatchEvent(new Event('beforeunload'))),
  /** Not left: the failure is the administrator's to see. */
  stay: async () => {},
};

describe('leaving a screen with its load pending', () => {
  const SCREENS = [
    ['admin/categories', 'categories/list', 'Network error: '],
    ['admin/users', 'users/list', 'Error fetching users: '],
    ['admin/monthlyreport', 'orders/monthly/', 'Error fetching bills: '],
  ] as const;
  const CASES = SCREENS.flatMap(([screen, call, alert]) =>
    (['app', 'document', 'stay'] as const).map((way) => [screen, way, call, alert] as const),
  );

  it.for(CASES)(
    '%s, left to the %s: alerts only when shown',
    async ([screen, way, call, alert]) => {
      const alerts = watchAlerts(s.page);
      const held = await openHeld(screen, call);
      await LEAVE[way]();
      // The connection fails as the engine fails it; a request the page gave up is gone already.
      await held.abort('failed').catch(() => {});
      if (way === 'stay') {
        await expect.poll(() => alerts).toHaveLength(1);
        expect(alerts[0].startsWith(alert)).toBe(true);
      } else {
        await s.page.waitForTimeout(1_000);
        expect(alerts).toEqual([]);
      }
    },
  );
});
