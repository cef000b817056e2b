// Browser storage of the web interface. Local storage is shared by all windows and kept across
// starts; session storage belongs to one window and ends with it.

export const LocalKeys = {
  restaurant: 'restaurant',
  restaurantName: 'restaurant_name',
} as const;

export const SessionKeys = {
  token: 'bauth',
  username: 'username',
  userType: 'user_type',
} as const;

export interface StoredRestaurant {
  slug: string | null;
  name: string | null;
}

export function storedRestaurant(): StoredRestaurant {
  return {
    slug: localStorage.getItem(LocalKeys.restaurant),
    name: localStorage.getItem(LocalKeys.restaurantName),
  };
}

export function rememberRestaurant(slug: string, name: string): void {
  localStorage.setItem(LocalKeys.restaurant, slug);
  localStorage.setItem(LocalKeys.restaurantName, name);
}

export function rememberSignIn(token: string, username: string, userType: string): void {
  sessionStorage.setItem(SessionKeys.token, token);
  sessionStorage.setItem(SessionKeys.username, username);
  sessionStorage.setItem(SessionKeys.userType, userType);
}

/** The bearer token of this window, read at the moment of a request. */
export function currentToken(): string | null {
  return sessionStorage.getItem(SessionKeys.token);
}

/** The role's home: "/dash/{restaurant}/{role}/home". */
export function homePath(restaurant: string | null, role: string | null): string {
  return `/dash/${restaurant ?? ''}/${role ?? ''}/home`;
}
