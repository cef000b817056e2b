import type { Flag, Waiter, WaiterSave, WaitersPayload } from '$lib/api/records';
import { serviceUrl } from '$lib/api/service';
import type { SessionData } from '$lib/session/session-data';
import type { BoxToast } from '$lib/settings-screens/toast-box';
import { accepted, errorMessage, httpStatusText, messageOr, requestJson } from './request';

// The waiters screen's calls. One endpoint, waiters/add, creates a waiter (id null), updates one
// and switches its status.

type Session = Pick<SessionData, 'public_url' | 'restaurant' | 'auth_token'>;

const url = (data: Session, path: string) =>
  serviceUrl(data.public_url, data.restaurant ?? '', path);

/** The dialog's form: a listed waiter's record, or a new waiter. */
export type WaiterForm = Omit<WaiterSave, 'is_active'> & { is_active: Flag } & Record<
    string,
    unknown
  >;

export function new_waiter_form(): WaiterForm {
  return { id: null, name: '', phone: '', email: '', is_active: 1 };
}

/** A copy of the whole listed record (a plain object even when the list is reactive). */
export function edit_waiter_form(waiter: Waiter): WaiterForm {
  return JSON.parse(JSON.stringify(waiter)) as WaiterForm;
}

export type WaitersLoad = { ok: true; waiters: Waiter[] } | { ok: false; toast: BoxToast };

export async function load_waiters(
  data: Session,
  fetcher: typeof fetch = fetch,
): Promise<WaitersLoad> {
  try {
    const answer = await requestJson<WaitersPayload>(
      url(data, 'waiters/list'),
      'GET',
      data.auth_token,
      undefined,
      fetcher,
    );
    if (!accepted(answer)) {
      return {
        ok: false,
        toast: { kind: 'error', message: messageOr(answer, httpStatusText(answer)) },
      };
    }
    const list = answer.body.waiters;
    return { ok: true, waiters: Array.isArray(list) ? list : [] };
  } catch (err) {
    console.error('Error fetching waiters:', err);
    return {
      ok: false,
      toast: { kind: 'error', message: `Error fetching waiters: ${errorMessage(err)}` },
    };
  }
}

/** The body of waiters/add: the form's five fields. */
export function waiter_body(form: WaiterForm): WaiterSave {
  return {
    id: form.id,
    name: form.name,
    phone: form.phone,
    email: form.email,
    is_active: form.is_active,
  };
}

export type WaiterSaveOutcome = { ok: boolean; toast: BoxToast };

export async function save_waiter(
  data: Session,
  form: WaiterForm,
  fetcher: typeof fetch = fetch,
): Promise<WaiterSaveOutcome> {
  try {
    const answer = await requestJson(
      url(data, 'waiters/add'),
      'POST',
      data.auth_token,
      waiter_body(form),
      fetcher,
    );
    if (!accepted(answer)) {
      return {
        ok: false,
        toast: {
          kind: 'error',
          message: `Error saving waiter: ${messageOr(answer, httpStatusText(answer))}`,
        },
      };
    }
    return {
      ok: true,
      toast: { kind: 'success', message: messageOr(answer, 'Waiter saved successfully!') },
    };
  } catch (err) {
    return {
      ok: false,
      toast: { kind: 'error', message: `Error saving waiter: ${errorMessage(err)}` },
    };
  }
}

/** The row's switch: "Deactivate" for an active waiter, "Activate" for an inactive one. */
export function switch_label(waiter: Pick<Waiter, 'is_active'>): 'Activate' | 'Deactivate' {
  return waiter.is_active ? 'Deactivate' : 'Activate';
}

/** The info toast shown as the switch starts. */
export function switch_notice(waiter: Pick<Waiter, 'is_active' | 'name'>): BoxToast {
  const verb = waiter.is_active ? 'Deactivating' : 'Activating';
  return { kind: 'info', message: `${verb} ${waiter.name}...` };
}

/** Sends the row with the opposite state; gives the toast that ends the switch. */
export async function switch_waiter(
  data: Session,
  waiter: Waiter,
  fetcher: typeof fetch = fetch,
): Promise<WaiterSaveOutcome> {
  const next = waiter.is_active ? 0 : 1;
  const verb = next === 1 ? 'Activate' : 'Deactivate';
  try {
    const answer = await requestJson(
      url(data, 'waiters/add'),
      'POST',
      data.auth_token,
      {
        id: waiter.id,
        name: waiter.name,
        phone: waiter.phone,
        email: waiter.email,
        is_active: next,
      },
      fetcher,
    );
    if (!accepted(answer)) {
      return {
        ok: false,
        toast: {
          kind: 'error',
          message: `Error toggling status: ${messageOr(answer, `${verb} failed.`)}`,
        },
      };
    }
    const done = next === 1 ? 'activated' : 'deactivated';
    return {
      ok: true,
      toast: { kind: 'success', message: `Waiter ${waiter.name} successfully ${done}.` },
    };
  } catch (err) {
    return {
      ok: false,
      toast: { kind: 'error', message: `Error toggling status: ${errorMessage(err)}` },
    };
  }
}

/** `created_at` as a date in the web view's local format. */
export function joined_on(createdAt: string | null | undefined): string {
  if (!createdAt) return '';
  const d = new Date(createdAt.replace(' ', 'T'));
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleDateString();
}
