import type { Page, Request } from 'playwright-core';
import { control } from './support/reference-service';
import { DEMO, openWith, type StorageSeed } from './support/pages';
import type { Session } from './support/browser';

// Opening the administration screens with a real token of the reference service, and watching
// what they send and alert.

export async function openScreen(
  s: Session,
  site: string,
  path: string,
  seed: StorageSeed,
): Promise<void> {
  await openWith(s.page, site, `/dash/${DEMO}/${path}`, seed);
}

/** The next call to the service whose path contains `path` answers as given. */
export function failNext(
  serviceUrl: string,
  failure: { path: string; method?: string; status?: number; body?: unknown; count?: number },
) {
  return control(serviceUrl, 'fail-next', failure);
}

export interface SentRequest {
  method: string;
  path: string;
  body: unknown;
}

/** Every request the page sends to the service, with its JSON body. */
export function watchRequests(page: Page, serviceUrl: string): SentRequest[] {
  const sent: SentRequest[] = [];
  page.on('request', (r: Request) => {
    if (!r.url().startsWith(serviceUrl) || r.method() === 'OPTIONS') return;
    const text = r.postData();
    sent.push({
      method: r.method(),
      path: new URL(r.url()).pathname,
      body: text ? JSON.parse(text) : undefined,
    });
  });
  return sent;
}

/** Accepts every alert and keeps its text. */
export function watchAlerts(page: Page): string[] {
  const texts: string[] = [];
  page.on('dialog', (d) => {
    texts.push(d.message());
    void d.accept();
  });
  return texts;
}

export const sonnerToasts = (page: Page) => page.locator('[data-sonner-toast]').allTextContents();
