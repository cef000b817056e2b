import type { Route } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openScreen, watchAlerts } from './admin-support';
import { pageSession, service, site } from './support/page-session';
import { DEMO, waitForPath, sessionSeed } from './support/pages';

// A screen left while its load is pending: the load's failure alerts nothing, whether the app
// shows another screen or the document itself is being left (the desktop engine then fails the
// pending fetch, "Load failed", while the page can still alert). A screen that is still shown
// alerts it as before.

const s = pageSession({ patient: true, signIn: ['admin'] });
const { tokens } = s;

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
  await openScreen(s, site, screen, sessionSeed('admin', 'admin', tokens.admin));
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
