import { DEFAULT_RESTAURANT_SETTINGS, type RestaurantSettings } from '$lib/api/records';
import { loadStore, type Store } from '$lib/native/store';

// The local copy of the restaurant's settings: one key in the framework's store file, opened
// without automatic saving, so the file changes only at an explicit save (and when the
// application exits, when the store plugin writes every open store back).

export const SETTINGS_FILE = 'morvenline_settings.json';
export const SETTINGS_KEY = 'restaurant_settings';

export function openSettingsStore(): Promise<Store> {
  return loadStore(SETTINGS_FILE, { autoSave: false });
}

/** Replaces the stored record and writes the file. */
export async function saveRestaurantSettings(settings: unknown): Promise<void> {
  const store = await openSettingsStore();
  await store.set(SETTINGS_KEY, settings);
  await store.save();
}

/** The stored record as it was written, or null. */
export async function readRestaurantSettings(): Promise<Partial<RestaurantSettings> | null> {
  const store = await openSettingsStore();
  const value = await store.get<Partial<RestaurantSettings>>(SETTINGS_KEY);
  return value && typeof value === 'object' ? value : null;
}

/** The starting values with the stored copy laid over them. */
export function withDefaults(stored: Partial<RestaurantSettings> | null): RestaurantSettings {
  return { ...DEFAULT_RESTAURANT_SETTINGS, ...(stored ?? {}) };
}

/** Empties the store; the file follows at the next save or at exit. */
export async function clearSettingsStore(): Promise<void> {
  const store = await openSettingsStore();
  await store.clear();
}
