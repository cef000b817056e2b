import type { ApiResponse } from './records';

// How the pages address the cloud point-of-sale service: the base URL (ends in "/") then either
// the restaurant list's path, or the restaurant's slug, "/" and the call's path, joined as plain
// text. Answers are ApiResponse envelopes.

export const RESTAURANT_LIST_PATH = 'opendata/restaurants';

export const MISSING_API_DATA =
  'API data (public_url or restaurant) is missing. Cannot construct API URL.';

/** URL of the restaurant list. */
export function restaurantListUrl(base: string): string {
  return base + RESTAURANT_LIST_PATH;
}

/** URL of a restaurant call: base + slug + "/" + path; segments are not encoded. */
export function serviceUrl(base: string, slug: string, path: string): string {
  return `${base}${slug}/${path}`;
}

export type Headers = Record<string, string>;

/** Headers of a restaurant call: JSON content type, and the bearer token when one is given. */
export function serviceHeaders(token?: string | null): Headers {
  const headers: Headers = { 'Content-Type': 'application/json' };
  if (token !== undefined) headers.Authorization = `Bearer ${token ?? ''}`;
  return headers;
}

export interface ServiceAnswer<T extends object> {
  /** HTTP status 200 to 299. */
  ok: boolean;
  httpStatus: number;
  httpStatusText: string;
  /** The parsed envelope; null only for a failed answer without a JSON body (see below). */
  body: ApiResponse<T> | null;
}

export interface ServiceRequest {
  method?: 'GET' | 'POST' | 'PUT' | 'DELETE';
  headers?: Headers;
  body?: unknown;
  /**
   * For callers that show one fixed text for every HTTP failure: a failed answer whose body is
   * not JSON gives `body` null instead of throwing.
   */
  failureBodyOptional?: boolean;
}

/**
 * Sends one request and reads the envelope. A body that is not JSON throws, as a failed
 * connection does, whatever the HTTP status (the callers then report an unreadable answer, not a
 * refusal); with `failureBodyOptional` a failed answer without a JSON body gives `body` null.
 */
export async function callService<T extends object>(
  url: string,
  request: ServiceRequest = {},
  fetcher: typeof fetch = fetch,
): Promise<ServiceAnswer<T>> {
  const init: RequestInit = { method: request.method ?? 'GET' };
  if (request.headers) init.headers = request.headers;
  if (request.body !== undefined) init.body = JSON.stringify(request.body);
  const response = await fetcher(url, init);
  let body: ApiResponse<T> | null = null;
  if (response.ok || !request.failureBodyOptional) {
    body = (await response.json()) as ApiResponse<T>;
  } else {
    try {
      body = (await response.json()) as ApiResponse<T>;
    } catch {
      body = null;
    }
  }
  return {
    ok: response.ok,
    httpStatus: response.status,
    httpStatusText: response.statusText,
    body,
  };
}

/** HTTP success and a true `status`. */
export function succeeded<T extends object>(answer: ServiceAnswer<T>): boolean {
  return answer.ok && Boolean(answer.body?.status);
}

/** The answer's `message`, or the caller's fallback when it has none. */
export function failureText<T extends object>(answer: ServiceAnswer<T>, fallback: string): string {
  const message = answer.body?.message;
  return typeof message === 'string' && message !== '' ? message : fallback;
}
