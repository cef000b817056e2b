import type { RestaurantSettings } from '$lib/api/records';
import { errorText } from '$lib/billing/money';
import { confirm } from '$lib/native/dialog';
import { invoke } from '$lib/native/transport';
import { portNumber } from '$lib/pos/settings';
import { readRestaurantSettings, withDefaults } from '$lib/settings/settings-store';
import type { PaymentTotals } from './totals';

// Printing the day's sales summary on the main receipt printer, and the screen's copy of the
// printer settings it prints with.

export const NO_BILLS = 'No bills to report for this date.';
export const NO_MAIN_PRINTER = 'Critical: Main Printer IP or Port is not configured for report.';
export const UNNAMED_SHOP = 'TORLAVEN';
export const DEFAULT_PORT = 9100;

/** The settings with the three ports as numbers. */
export type PrinterSettings = Omit<
  RestaurantSettings,
  'main_printer_port' | 'parcel_printer_port' | 'kitchen_printer_port'
> & {
  main_printer_port: number;
  parcel_printer_port: number | null;
  kitchen_printer_port: number | null;
};

export function default_printer_settings(): PrinterSettings {
  const d = withDefaults(null);
  return {
    ...d,
    main_printer_port: portNumber(d.main_printer_port) ?? DEFAULT_PORT,
    parcel_printer_port: portNumber(d.parcel_printer_port),
    kitchen_printer_port: portNumber(d.kitchen_printer_port),
  };
}

/** The starting values overlaid by a stored record; each port a number, 9100 when unset. */
export function printer_settings(stored: Partial<RestaurantSettings> | null): PrinterSettings {
  if (!stored) return default_printer_settings();
  const merged = withDefaults(stored);
  return {
    ...merged,
    main_printer_port: portNumber(merged.main_printer_port) ?? DEFAULT_PORT,
    parcel_printer_port: portNumber(merged.parcel_printer_port) ?? DEFAULT_PORT,
    kitchen_printer_port: portNumber(merged.kitchen_printer_port) ?? DEFAULT_PORT,
  };
}

/** Reads the store once; a store that cannot be read leaves the starting values. */
export async function load_printer_settings(): Promise<PrinterSettings> {
  try {
    return printer_settings(await readRestaurantSettings());
  } catch (err) {
    console.error('Failed to load printer settings from the store:', err);
    return default_printer_settings();
  }
}

/** The record `print_daily_report` prints. */
export interface DailyReportData {
  shop_name: string;
  report_date: string;
  cashier_name: string;
  total_sales: string;
  total_cash: string;
  total_upi: string;
  total_pg: string;
  total_pending: string;
}

export function daily_report_data(
  settings: Pick<PrinterSettings, 'shop_name'>,
  date: string,
  username: string | null | undefined,
  totals: PaymentTotals,
): DailyReportData {
  return {
    shop_name: settings.shop_name ? settings.shop_name : UNNAMED_SHOP,
    report_date: date,
    cashier_name: username ? username : 'N/A',
    total_sales: String(totals.total),
    total_cash: String(totals.cash),
    total_upi: String(totals.upi),
    total_pg: String(totals.pg),
    total_pending: String(totals.pending),
  };
}

export interface ReportRequest {
  billCount: number;
  settings: PrinterSettings;
  date: string;
  username: string | null | undefined;
  totals: PaymentTotals;
}

/**
 * Checks, asks, prints. Gives the error text for the screen's banner, or null when the report was
 * printed or the question declined.
 */
export async function send_daily_report(request: ReportRequest): Promise<string | null> {
  if (request.billCount === 0) return NO_BILLS;
  const ip = request.settings.main_printer_ip;
  const port = portNumber(request.settings.main_printer_port);
  if (!ip || !port) return NO_MAIN_PRINTER;
  const reportData = daily_report_data(
    request.settings,
    request.date,
    request.username,
    request.totals,
  );
  const yes = await confirm(`Print Daily Sales Report for ${request.date}?`, {
    title: 'Print Report',
    kind: 'info',
  });
  if (!yes) return null;
  try {
    await invoke('print_daily_report', { reportData, ip, port });
    console.log('Daily Report printed successfully!');
    return null;
  } catch (err) {
    return `Error printing daily report: ${errorText(err)}`;
  }
}
