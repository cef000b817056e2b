import { LocalKeys, SessionKeys } from './storage';

/** What the root layout gives every page. */
export interface RootData {
  public_url: string;
}

/** What every dashboard page receives: the root's base URL and the stored session. */
export interface SessionData extends RootData {
  restaurant: string | null;
  user_type: string | null;
  username: string | null;
  auth_token: string | null;
}

export function readSessionData(publicUrl: string): SessionData {
  return {
    public_url: publicUrl,
    restaurant: localStorage.getItem(LocalKeys.restaurant),
    user_type: sessionStorage.getItem(SessionKeys.userType),
    username: sessionStorage.getItem(SessionKeys.username),
    auth_token: sessionStorage.getItem(SessionKeys.token),
  };
}
