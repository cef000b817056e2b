import type { Browser } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, inject, vi } from 'vitest';
import { launchBrowser, openSession, type Session } from './browser';
import { control, dropFailure } from './reference-service';
import { tokenFor } from './service-calls';

// What the run's global set-up hands every page test file: the static build's address, the
// reference service's, the passwords of its sample accounts and the installation settings the
// build was made with.
export const site = inject('siteUrl');
export const service = inject('serviceUrl');
export const passwords = inject('passwords');
export const installation = inject('installation');

/** Polls wait long enough for a busy machine; a condition that holds ends them at once. */
export function patientPolls(): void {
  vi.setConfig({ expect: { poll: { timeout: 15_000, interval: 50 } } });
}

export interface PageSessionOptions<User extends string> {
  /** Patient polls for every test of the block. */
  patient?: boolean;
  /**
   * The service back at its sample data before each test ('test') or once before the block's
   * tests ('block'); either way again after them, for the files that come next.
   */
  reset?: 'test' | 'block';
  /** Sample accounts signed in at the service once, before the tests; their tokens in `tokens`. */
  signIn?: readonly User[];
  /**
   * A fresh browser context for each test ('test', the default), one for all the block's tests
   * ('block'), or none: the block opens its own on `browser`.
   */
  session?: 'test' | 'block' | 'none';
}

/** The session of the test that runs now, the block's browser and its sign-ins. */
export interface PageSession<User extends string> extends Session {
  readonly browser: Browser;
  readonly tokens: Readonly<Record<User, string>>;
}

/**
 * Registers the hooks of a block of page tests (the file, or the describe it is called in): one
 * Chromium for the block, a session as `options.session` says, and after each test no failure of
 * the service left queued for the next. The object handed back reads the session of the moment,
 * so it stands for `Session` in the tests and their helpers.
 */
export function pageSession<User extends string = never>(
  options: PageSessionOptions<User> = {},
): PageSession<User> {
  const { patient = false, reset, signIn = [], session = 'test' } = options;
  let browser: Browser | undefined;
  let current: Session | undefined;
  const tokens = {} as Record<User, string>;
  const open = async () => {
    current = await openSession(browser!);
  };
  const close = async () => {
    const closing = current;
    current = undefined;
    await closing?.close();
  };

  beforeAll(async () => {
    if (patient) patientPolls();
    browser = await launchBrowser();
    if (reset === 'block') await control(service, 'reset');
    for (const user of signIn) tokens[user] = await tokenFor(service, user, passwords[user]);
    if (session === 'block') await open();
  });
  afterAll(async () => {
    await close();
    await browser?.close();
    if (reset) await control(service, 'reset');
  });
  beforeEach(async () => {
    if (reset === 'test') await control(service, 'reset');
    if (session === 'test') await open();
  });
  afterEach(async () => {
    await dropFailure(service);
    if (session === 'test') await close();
  });

  const now = (): Session => {
    if (!current) throw new Error('no page session open: it is there during a test');
    return current;
  };
  return {
    get browser() {
      if (!browser) throw new Error('no browser: it is there during the block');
      return browser;
    },
    tokens,
    get context() {
      return now().context;
    },
    get page() {
      return now().page;
    },
    get native() {
      return now().native;
    },
    get console() {
      return now().console;
    },
    close,
  };
}
