import type { Store } from '$lib/native/store';
import { INSTALLATION_UPI_ID, PLACEHOLDER_ADDRESS } from '$lib/settings/installation';
import { SETTINGS_KEY, openSettingsStore } from '$lib/settings/settings-store';
import type { BusinessForm, FormPort } from './business-settings';

// The cashier's local printer set-up: the settings record in the framework's store file on this
// machine, the same record that sign-in writes and the bill screens read.

export type PrinterForm = BusinessForm;

export const EXAMPLE_UPI_ID = 'shopname@okbank';

export function printer_defaults(): PrinterForm {
  return {
    shop_name: 'Morvenline Restaurant',
    shop_address: PLACEHOLDER_ADDRESS,
    upi_id: INSTALLATION_UPI_ID,
    default_print_lang: 'en',
    main_printer_name: 'Main Printer',
    main_printer_ip: '192.168.0.200',
    main_printer_port: 9100,
    parcel_printer_name: 'Parcel Printer',
    parcel_printer_ip: '',
    parcel_printer_port: 9100,
    kitchen_printer_name: 'Kitchen Printer',
    kitchen_printer_ip: '',
    kitchen_printer_port: 9100,
  };
}

const PORTS = ['main_printer_port', 'parcel_printer_port', 'kitchen_printer_port'] as const;

/** A stored port that is set (not empty, null or 0) as a number, else 9100. */
function storedPort(value: unknown): number {
  if (value === undefined || value === null || value === '' || value === 0 || value === '0')
    return 9100;
  return Number(value);
}

/** The form for a stored record (or the defaults when nothing is stored). */
export function printer_form_from(stored: Record<string, unknown> | null): PrinterForm {
  if (!stored) return printer_defaults();
  const form = { ...printer_defaults(), ...stored } as PrinterForm;
  for (const key of PORTS) form[key] = storedPort(stored[key]);
  return form;
}

const isEmpty = (value: unknown) => value === undefined || value === null || value === '';

/** The record written to the store: a printer without an address has no port. */
export function printer_record(form: PrinterForm): Record<string, unknown> {
  const port = (value: FormPort) => Number(value);
  return {
    ...form,
    main_printer_port: port(form.main_printer_port),
    parcel_printer_port: isEmpty(form.parcel_printer_ip) ? null : port(form.parcel_printer_port),
    kitchen_printer_port: isEmpty(form.kitchen_printer_ip) ? null : port(form.kitchen_printer_port),
  };
}

export interface PrinterLoad {
  form: PrinterForm;
  /** The opened store, or null when it could not be opened. */
  store: Store | null;
}

export async function load_printer_config(
  open: () => Promise<Store> = openSettingsStore,
): Promise<PrinterLoad> {
  let store: Store | null = null;
  try {
    store = await open();
    const stored = await store.get<unknown>(SETTINGS_KEY);
    const record =
      stored && typeof stored === 'object' && !Array.isArray(stored)
        ? (stored as Record<string, unknown>)
        : null;
    return { form: printer_form_from(record), store };
  } catch (err) {
    console.error('Error loading printer data:', err);
    return { form: printer_defaults(), store };
  }
}

export const MAIN_PRINTER_REQUIRED = 'Main Printer IP and Port are required.';
export const PRINTER_SAVED = 'Printer settings saved successfully!';
export const PRINTER_SAVE_FAILED = 'Failed to save printer settings.';

export type PrinterSave = { ok: true; message: string } | { ok: false; message: string };

export async function save_printer_config(
  store: Store | null,
  form: PrinterForm,
): Promise<PrinterSave> {
  if (isEmpty(form.main_printer_ip) || isEmpty(form.main_printer_port)) {
    return { ok: false, message: MAIN_PRINTER_REQUIRED };
  }
  try {
    if (!store) throw new Error('the settings store is not open');
    await store.set(SETTINGS_KEY, printer_record(form));
    await store.save();
    return { ok: true, message: PRINTER_SAVED };
  } catch (err) {
    console.error('Error saving printer data:', err);
    return { ok: false, message: PRINTER_SAVE_FAILED };
  }
}
