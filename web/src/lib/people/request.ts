import type { ApiResponse } from '$lib/api/records';
import { serviceHeaders } from '$lib/api/service';

// One call of the administration screens: the answer is always read as JSON, so a body that is
// not JSON throws, as a failed connection does.

export interface JsonAnswer<T extends object> {
  /** HTTP status 200 to 299. */
  ok: boolean;
  httpStatus: number;
  httpStatusText: string;
  body: ApiResponse<T>;
}

export type Method = 'GET' | 'POST' | 'PUT';

export async function requestJson<T extends object>(
  url: string,
  method: Method,
  token: string | null | undefined,
  body?: unknown,
  fetcher: typeof fetch = fetch,
): Promise<JsonAnswer<T>> {
  const init: RequestInit = { method, headers: serviceHeaders(token ?? null) };
  if (body !== undefined) init.body = JSON.stringify(body);
  const response = await fetcher(url, init);
  const parsed = (await response.json()) as ApiResponse<T> | null;
  return {
    ok: response.ok,
    httpStatus: response.status,
    httpStatusText: response.statusText,
    body: parsed ?? ({ status: false } as ApiResponse<T>),
  };
}

/** HTTP success and a true `status`. */
export function accepted<T extends object>(answer: JsonAnswer<T>): boolean {
  return answer.ok && Boolean(answer.body.status);
}

/** "Error: {HTTP status code} {HTTP status text}". */
export function httpStatusText<T extends object>(answer: JsonAnswer<T>): string {
  return `Error: ${answer.httpStatus} ${answer.httpStatusText}`;
}

/** The answer's `message` when it has one, else `fallback`. */
export function messageOr<T extends object>(answer: JsonAnswer<T>, fallback: string): string {
  const message = answer.body.message;
  return typeof message === 'string' && message !== '' ? message : fallback;
}

/** The message of a thrown value. */
export function errorMessage(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** The standard text form of a thrown value: its kind, ": " and its message. */
export function errorText(err: unknown): string {
  return String(err);
}
