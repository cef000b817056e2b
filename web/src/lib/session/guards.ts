import { LocalKeys, SessionKeys, homePath } from './storage';

// The two layout guards as pure decisions: where to go instead, or null to show the page.

export interface StoredState {
  restaurant: string | null;
  userType: string | null;
}

export function readStoredState(): StoredState {
  return {
    restaurant: localStorage.getItem(LocalKeys.restaurant),
    userType: sessionStorage.getItem(SessionKeys.userType),
  };
}

/** Sign-in guard: no restaurant goes to "/", a signed-in window goes to its role's home. */
export function signInRedirect(pathname: string, state: StoredState): string | null {
  if (!pathname.includes('/login')) return null;
  if (!state.restaurant) return '/';
  if (state.userType) return homePath(state.restaurant, state.userType);
  return null;
}

/**
 * Dashboard guard: only a window with neither a role nor a restaurant is sent to the sign-in
 * (which passes it on to "/"). A window with the restaurant alone is let in: the extra windows
 * opened by pages start with an empty session.
 */
export function dashboardRedirect(pathname: string, state: StoredState): string | null {
  if (pathname.includes('/dash') && !state.userType && !state.restaurant) return '/login';
  return null;
}
