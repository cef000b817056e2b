import type { RestaurantSettings, SettingsPayload } from '$lib/api/records';
import { serviceUrl } from '$lib/api/service';
import type { SessionData } from '$lib/session/session-data';
import {
  accepted,
  errorMessage,
  httpStatusText,
  messageOr,
  requestJson,
} from '$lib/people/request';

// The administrator's copy of the restaurant settings, kept by the service. The form starts from
// its own defaults; a served record is laid over them key by key, so keys beyond the known ones
// travel back with the next save.

/** A port as the form holds it: a number, NaN (shown empty, sent as null), null or "". */
export type FormPort = number | string | null;

export type BusinessForm = Omit<
  RestaurantSettings,
  'main_printer_port' | 'parcel_printer_port' | 'kitchen_printer_port'
> & {
  main_printer_port: FormPort;
  parcel_printer_port: FormPort;
  kitchen_printer_port: FormPort;
  [extra: string]: unknown;
};

export function business_defaults(): BusinessForm {
  return {
    shop_name: 'Morvenline Restaurant',
    shop_address: '',
    upi_id: '',
    default_print_lang: 'en',
    main_printer_name: 'Main Printer',
    main_printer_ip: '',
    main_printer_port: 9100,
    parcel_printer_name: '',
    parcel_printer_ip: '',
    parcel_printer_port: '',
    kitchen_printer_name: '',
    kitchen_printer_ip: '',
    kitchen_printer_port: '',
  };
}

/**
 * The form for a served record: the main port falls back to 9100 when it is 0 or not a number;
 * the other two ports are converted without a fallback (empty or null give 0, absent gives NaN).
 */
export function business_form_from(served: Record<string, unknown>): BusinessForm {
  const form = { ...business_defaults(), ...served } as BusinessForm;
  const main = Number(served.main_printer_port);
  form.main_printer_port = main === 0 || Number.isNaN(main) ? 9100 : main;
  form.parcel_printer_port = Number(served.parcel_printer_port);
  form.kitchen_printer_port = Number(served.kitchen_printer_port);
  return form;
}

export interface BusinessLoad {
  form: BusinessForm;
  /** The error toast's text, or null. */
  error: string | null;
}

export async function load_business_settings(
  data: Pick<SessionData, 'public_url' | 'restaurant' | 'auth_token'>,
  fetcher: typeof fetch = fetch,
): Promise<BusinessLoad> {
  const url = serviceUrl(data.public_url, data.restaurant ?? '', 'settings');
  try {
    const answer = await requestJson<SettingsPayload>(
      url,
      'GET',
      data.auth_token,
      undefined,
      fetcher,
    );
    if (!accepted(answer)) {
      return { form: business_defaults(), error: messageOr(answer, httpStatusText(answer)) };
    }
    const served = answer.body.settings;
    const form =
      served && typeof served === 'object'
        ? business_form_from(served as unknown as Record<string, unknown>)
        : business_defaults();
    return { form, error: null };
  } catch (err) {
    console.error('Error fetching settings:', err);
    return { form: business_defaults(), error: `Error fetching settings: ${errorMessage(err)}` };
  }
}

export type Toast = { message: string; kind: 'success' | 'error' | 'info' };

export const REQUIRED_SHOP_FIELDS = 'Shop Name and Address are required.';

/** Posts the whole form; gives the toast to show. */
export async function save_business_settings(
  data: Pick<SessionData, 'public_url' | 'restaurant' | 'auth_token'>,
  form: BusinessForm,
  fetcher: typeof fetch = fetch,
): Promise<Toast> {
  if (!form.shop_name || !form.shop_address)
    return { kind: 'error', message: REQUIRED_SHOP_FIELDS };
  const url = serviceUrl(data.public_url, data.restaurant ?? '', 'settings');
  try {
    const answer = await requestJson(url, 'POST', data.auth_token, form, fetcher);
    if (!accepted(answer)) {
      return {
        kind: 'error',
        message: `Error saving settings: ${messageOr(answer, httpStatusText(answer))}`,
      };
    }
    return { kind: 'success', message: messageOr(answer, 'Settings saved successfully!') };
  } catch (err) {
    return { kind: 'error', message: `Error saving settings: ${errorMessage(err)}` };
  }
}
