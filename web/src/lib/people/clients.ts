import type { Client, ClientsPayload, NewClient } from '$lib/api/records';
import { MISSING_API_DATA } from '$lib/api/service';
import { currentToken } from '$lib/session/storage';
import { accepted, messageOr, requestJson } from './request';

// Both clients screens (admin and cashier): the address they build, how they load and add
// clients, and how a client's fields are shown.

export interface ClientsPageData {
  public_url?: string | null;
  restaurant?: string | null;
}

/**
 * The clients address: "/NaN/" collapses to "/" everywhere in the base, trailing slashes are
 * dropped, then "/{restaurant}/clients". Empty (after a console warning) without base or slug.
 */
export function build_clients_url(data: ClientsPageData | null | undefined): string {
  if (!data || !data.public_url || !data.restaurant) {
    console.warn(MISSING_API_DATA);
    return '';
  }
  const base = data.public_url.replace(/\/NaN(?=\/)/g, '').replace(/\/+$/, '');
  return `${base}/${data.restaurant}/clients`;
}

export function empty_client_form(): NewClient {
  return { name: '', phone: '', email: '', address: '', district: '', state: '' };
}

export const SESSION_EXPIRED = 'Session expired. Please log in again.';

export type ClientsLoad =
  | { kind: 'loaded'; clients: Client[] }
  | { kind: 'failed'; error: string }
  /** No address could be built: nothing was asked. */
  | { kind: 'skipped' };

export async function load_clients(
  data: ClientsPageData,
  fetcher: typeof fetch = fetch,
  token: () => string | null = currentToken,
): Promise<ClientsLoad> {
  const bearer = token();
  if (!bearer) return { kind: 'failed', error: SESSION_EXPIRED };
  const url = build_clients_url(data);
  if (url === '') return { kind: 'skipped' };
  try {
    const answer = await requestJson<ClientsPayload>(url, 'GET', bearer, undefined, fetcher);
    if (!accepted(answer))
      return { kind: 'failed', error: messageOr(answer, 'Failed to load clients.') };
    const list = answer.body.clients;
    return { kind: 'loaded', clients: Array.isArray(list) ? list : [] };
  } catch (err) {
    console.error('Error fetching clients:', err);
    return {
      kind: 'failed',
      error: `Error loading client data: ${err instanceof Error ? err.message : String(err)}`,
    };
  }
}

export type ClientAdd =
  | { kind: 'added'; success: string }
  | { kind: 'failed'; error: string }
  /** Stopped before any request: no phone (with its error text), or no address. */
  | { kind: 'stopped'; error: string | null };

/** Posts a new client; the phone goes without its leading and trailing blanks. */
export async function add_client(
  data: ClientsPageData,
  form: NewClient,
  fetcher: typeof fetch = fetch,
  token: () => string | null = currentToken,
): Promise<ClientAdd> {
  if (!form.phone) return { kind: 'stopped', error: 'Phone number is required.' };
  const body: NewClient = { ...form, phone: form.phone.trim() };
  const bearer = String(token());
  const url = build_clients_url(data);
  if (url === '') return { kind: 'stopped', error: null };
  try {
    const answer = await requestJson(url, 'POST', bearer, body, fetcher);
    if (!accepted(answer)) {
      console.error('Client creation failed:', answer.body);
      return { kind: 'failed', error: messageOr(answer, 'Failed to create client.') };
    }
    return { kind: 'added', success: messageOr(answer, 'Client created successfully.') };
  } catch (err) {
    console.error('Error creating client:', err);
    return { kind: 'failed', error: 'Error connecting to the API.' };
  }
}

/** The banners clear this long after an add attempt, whatever they hold by then. */
export const BANNER_LIFETIME_MS = 5000;

// Showing a client.

/** `created_at` up to its first blank. */
export function joined_date(createdAt: string | null | undefined): string {
  if (!createdAt) return '';
  return createdAt.split(' ')[0];
}

/** Admin list: "{address}, {district}, {state}" when the address is set, else "N/A". */
export function admin_address(c: Pick<Client, 'address' | 'district' | 'state'>): string {
  if (!c.address) return 'N/A';
  return `${c.address}, ${c.district ?? ''}, ${c.state ?? ''}`;
}

/** Cashier list: the address, then ", {district}" when set; "-" when neither is set. */
export function cashier_location(c: Pick<Client, 'address' | 'district'>): string {
  if (!c.address && !c.district) return '-';
  return `${c.address ?? ''}${c.district ? `, ${c.district}` : ''}`;
}

/** The cashier list's badge: the first letter of the name in capitals, "?" without a name. */
export function name_badge(name: string | null | undefined): string {
  const first = Array.from(name ?? '')[0];
  return first ? first.toUpperCase() : '?';
}
