import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import {
  createNativeDouble,
  type NativeDouble,
} from '../../../src/lib/native/double/native-double';

export const CHROMIUM = process.env.MORVENLINE_CHROMIUM || '/usr/bin/chromium';
const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Defines window.__MORVENLINE__ in every page before its scripts run. Calls go to the test
// process through a binding, where the recording double answers them; callback channels stay in
// the page, numbered from a per-page offset so that the test can tell whose channel it fires.
function bridgeScript() {
  const callbacks = new Map<number, { fn: (p: unknown) => void; once: boolean }>();
  let next = Math.floor(Math.random() * 1_000_000) * 1000 + 1;
  type Reply = { ok: true; value: unknown } | { ok: false; error: unknown };
  const w = window as unknown as {
    __morvenlineInvoke(cmd: string, args: unknown): Promise<Reply>;
    __MORVENLINE__: unknown;
  };
  w.__MORVENLINE__ = {
    async invoke(cmd: string, args: Record<string, unknown> = {}) {
      const reply = await w.__morvenlineInvoke(cmd, args);
      if (reply.ok) return reply.value;
      throw reply.error;
    },
    transformCallback(fn: (p: unknown) => void, once = false) {
      const id = next++;
      callbacks.set(id, { fn, once });
      return id;
    },
    unregisterCallback(id: number) {
      callbacks.delete(id);
    },
    deliver(id: number, payload: unknown) {
      const cb = callbacks.get(id);
      if (!cb) return;
      if (cb.once) callbacks.delete(id);
      cb.fn(payload);
    },
    metadata: { windowLabel: 'main', webviewLabel: 'main' },
  };
}

export interface Session {
  context: BrowserContext;
  page: Page;
  native: NativeDouble;
  /** Console lines of every page, "type: text". */
  console: string[];
  close(): Promise<void>;
}

/** One Chromium per test file, started on a fresh profile folder of its own. */
export function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
}

/** A fresh browser context (empty storage) with the bridge double in each of its pages. */
export async function openSession(browser: Browser): Promise<Session> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const owners = new Map<number, Page>();
  const native = createNativeDouble(async (channel, payload) => {
    const page = owners.get(channel);
    if (!page || page.isClosed()) return;
    await page.evaluate(
      ([id, p]) =>
        (
          window as unknown as { __MORVENLINE__: { deliver(i: number, q: unknown): void } }
        ).__MORVENLINE__.deliver(id, p),
      [channel, payload] as [number, unknown],
    );
  });
  await context.exposeBinding(
    '__morvenlineInvoke',
    async ({ page }, cmd: string, args: Record<string, unknown>) => {
      if (typeof args?.handler === 'number') owners.set(args.handler, page);
      try {
        return { ok: true, value: (await native.handle(cmd, args)) ?? null };
      } catch (error) {
        return { ok: false, error: String(error) };
      }
    },
  );
  await context.addInitScript(bridgeScript);
  const lines: string[] = [];
  const watch = (p: Page) => p.on('console', (m) => lines.push(`${m.type()}: ${m.text()}`));
  context.on('page', watch);
  const page = context.pages()[0] ?? (await context.newPage());
  watch(page);
  return {
    context,
    page,
    native,
    console: lines,
    close: () => context.close(),
  };
}
