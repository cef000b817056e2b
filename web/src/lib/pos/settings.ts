import type { RestaurantSettings } from '$lib/api/records';
import { readRestaurantSettings, withDefaults } from '$lib/settings/settings-store';

// The order-entry screen's copy of the restaurant settings: the stored record laid over the
// starting values key by key, ports held as numbers.

export type PosSettings = Omit<
  RestaurantSettings,
  'main_printer_port' | 'parcel_printer_port' | 'kitchen_printer_port'
> & {
  main_printer_port: number;
  parcel_printer_port: number | null;
  kitchen_printer_port: number | null;
};

/** A port that is set, as a number; null when unset or not a number. */
export function portNumber(value: unknown): number | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'string' && value.trim() === '') return null;
  const n = typeof value === 'number' ? value : Number(String(value).trim());
  return Number.isFinite(n) ? n : null;
}

export function pos_settings(stored: Partial<RestaurantSettings> | null): PosSettings {
  const merged = withDefaults(stored);
  return {
    ...merged,
    main_printer_port: portNumber(merged.main_printer_port) ?? 9100,
    parcel_printer_port: portNumber(merged.parcel_printer_port),
    kitchen_printer_port: portNumber(merged.kitchen_printer_port),
  };
}

/** Reads the store once; a store that cannot be read leaves the starting values. */
export async function read_pos_settings(): Promise<PosSettings> {
  try {
    return pos_settings(await readRestaurantSettings());
  } catch (err) {
    console.error('Failed to load settings from the store, using defaults:', err);
    return pos_settings(null);
  }
}
