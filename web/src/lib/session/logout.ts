import { goto } from '$app/navigation';
import { clearSettingsStore } from '$lib/settings/settings-store';

export interface LogoutOptions {
  /** The admin chrome reports the cleared store on the console. */
  logCleared?: boolean;
}

/**
 * Forgets the machine's state: the settings store, the restaurant choice and this window's
 * session. A store that cannot be cleared is reported and the rest still happens.
 */
export async function forgetEverything(options: LogoutOptions = {}): Promise<void> {
  try {
    await clearSettingsStore();
    if (options.logCleared) console.log('All store data cleared');
  } catch (err) {
    console.error('Failed to clear the settings store:', err);
  }
  localStorage.clear();
  sessionStorage.clear();
}

export async function logout(options: LogoutOptions = {}): Promise<void> {
  await forgetEverything(options);
  await goto('/', { replaceState: true });
}
