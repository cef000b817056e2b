import { callService, failureText, serviceHeaders, serviceUrl } from '$lib/api/service';
import type { LoginPayload } from '$lib/api/records';
import { saveRestaurantSettings } from '$lib/settings/settings-store';
import { homePath, rememberSignIn } from './storage';

export const SIGN_IN_FAILED = 'Login failed. Invalid credentials or network error.';
export const SIGN_IN_CRASHED = 'A critical error occurred. Please check network connection.';

export type SignInOutcome = { ok: true; home: string } | { ok: false; error: string };

/**
 * POST {restaurant}/login. On success the session is stored in this window, the settings that
 * came with the answer are written to the settings store (a store failure is only reported), and
 * the role's home is returned.
 */
export async function signIn(
  base: string,
  restaurant: string | null,
  username: string,
  password: string,
  fetcher: typeof fetch = fetch,
): Promise<SignInOutcome> {
  try {
    const answer = await callService<LoginPayload>(
      serviceUrl(base, restaurant ?? '', 'login'),
      { method: 'POST', headers: serviceHeaders(), body: { username, password } },
      fetcher,
    );
    if (!answer.ok) return { ok: false, error: failureText(answer, SIGN_IN_FAILED) };
    const body = answer.body!;
    if (!body.status) return { ok: false, error: String(body.message ?? '') };
    rememberSignIn(String(body.token ?? ''), username, String(body.user_type ?? ''));
    if (body.settings !== undefined && body.settings !== null) {
      console.log('Settings received from login; saving them to the settings store.');
      try {
        await saveRestaurantSettings(body.settings);
        console.log('Settings successfully saved to local store.');
      } catch (err) {
        console.error(
          'Failed to save settings to the store; billing may use default or stale data:',
          err,
        );
      }
    }
    return { ok: true, home: homePath(restaurant, body.user_type ?? null) };
  } catch (err) {
    console.error('Error during login:', err);
    return { ok: false, error: SIGN_IN_CRASHED };
  }
}

/** Capitalises each word: "Welcome morvenline demo" -> "Welcome Morvenline Demo". */
export function capitaliseWords(text: string): string {
  return text.replace(
    /(^|\s)(\S)/g,
    (_m, space: string, first: string) => space + first.toUpperCase(),
  );
}
