import type { NewUser, User, UsersPayload } from '$lib/api/records';
import { serviceUrl } from '$lib/api/service';
import type { SessionData } from '$lib/session/session-data';
import { accepted, errorMessage, httpStatusText, messageOr, requestJson } from './request';

// The users screen's calls. Every message to the administrator goes to the web view's alert
// dialog, and to the console as a warning.

type Session = Pick<SessionData, 'public_url' | 'restaurant' | 'auth_token'>;

const url = (data: Session, path: string) =>
  serviceUrl(data.public_url, data.restaurant ?? '', path);

export function empty_user_form(): NewUser {
  return { username: '', password: '', user_role: '' };
}

/** The list is loaded again this long after an account was created. */
export const RELOAD_AFTER_ADD_MS = 500;

export type UsersLoad = { ok: true; users: User[] } | { ok: false; alert: string };

export async function load_users(data: Session, fetcher: typeof fetch = fetch): Promise<UsersLoad> {
  try {
    const answer = await requestJson<UsersPayload>(
      url(data, 'users/list'),
      'GET',
      data.auth_token,
      undefined,
      fetcher,
    );
    if (!answer.ok) return { ok: false, alert: messageOr(answer, httpStatusText(answer)) };
    if (!answer.body.status)
      return { ok: false, alert: messageOr(answer, 'Failed to load users.') };
    const list = answer.body.users;
    return { ok: true, users: Array.isArray(list) ? list : [] };
  } catch (err) {
    console.error('Error fetching users:', err);
    return { ok: false, alert: `Error fetching users: ${errorMessage(err)}` };
  }
}

export type UserAdd =
  | { kind: 'created'; alert: string }
  /** `status` false: its message is alerted and the dialog stays open. */
  | { kind: 'refused'; alert: string }
  /** A failure or a thrown error: it becomes the error text too. */
  | { kind: 'failed'; error: string };

export async function add_user(
  data: Session,
  form: NewUser,
  fetcher: typeof fetch = fetch,
): Promise<UserAdd> {
  try {
    const answer = await requestJson(
      url(data, 'users/add'),
      'POST',
      data.auth_token,
      { username: form.username, password: form.password, user_role: form.user_role },
      fetcher,
    );
    if (!answer.ok) throw new Error(messageOr(answer, httpStatusText(answer)));
    if (!answer.body.status)
      return { kind: 'refused', alert: messageOr(answer, 'Failed to create user.') };
    return { kind: 'created', alert: 'User created successfully!' };
  } catch (err) {
    return { kind: 'failed', error: `Error creating user: ${errorMessage(err)}` };
  }
}

/** Shows a message in the blocking alert dialog and logs it. */
export function ui_message(
  text: string,
  alert: (text: string) => void = (t) => window.alert(t),
): void {
  console.warn('UI Message:', text);
  alert(text);
}

/** "cashier" -> "Cashier". */
export function role_label(role: string | null | undefined): string {
  const text = role ?? '';
  return text.charAt(0).toUpperCase() + text.slice(1);
}
