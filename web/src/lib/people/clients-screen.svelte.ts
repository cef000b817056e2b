import type { Client, NewClient } from '$lib/api/records';
import {
  BANNER_LIFETIME_MS,
  add_client,
  empty_client_form,
  load_clients,
  type ClientsPageData,
} from './clients';

// The state that both clients screens share: the list, the add dialog, one busy flag for loading
// and saving, and the red and green banners.

export function clients_screen(data: () => ClientsPageData, fetcher: typeof fetch = fetch) {
  const s = $state({
    clients: [] as Client[],
    dialogOpen: false,
    busy: false,
    error: null as string | null,
    success: null as string | null,
    form: empty_client_form() as NewClient,
  });

  async function load(): Promise<void> {
    s.busy = true;
    s.error = null;
    const outcome = await load_clients(data(), fetcher);
    if (outcome.kind === 'loaded') s.clients = outcome.clients;
    else if (outcome.kind === 'failed') s.error = outcome.error;
    s.busy = false;
  }

  async function add(event: SubmitEvent): Promise<void> {
    event.preventDefault();
    s.busy = true;
    s.error = null;
    s.success = null;
    const outcome = await add_client(data(), { ...s.form }, fetcher);
    if (outcome.kind === 'stopped') {
      s.error = outcome.error;
      s.busy = false;
      return;
    }
    if (outcome.kind === 'added') {
      s.success = outcome.success;
      s.form = empty_client_form();
      s.dialogOpen = false;
      await load();
    } else {
      s.error = outcome.error;
    }
    s.busy = false;
    setTimeout(() => {
      s.error = null;
      s.success = null;
    }, BANNER_LIFETIME_MS);
  }

  return {
    state: s,
    load,
    add,
    open: () => (s.dialogOpen = true),
    close: () => (s.dialogOpen = false),
  };
}
