import type { RestaurantSettings } from '$lib/api/records';
import type { BillData } from '$lib/billing/records';
import { WindowEvents, listen } from '$lib/native/event';
import { createWebview } from '$lib/native/webview';
import { createWindow, destroyWindow } from '$lib/native/window';
import { portNumber } from '$lib/pos/settings';

// The Print Control Center: a window of its own that previews a bill at full size, lets the user
// pick a printer and a resolution, and prints it as an image.

export const PCC_BILL_ELEMENT_ID = 'thermal-bill-print';

export interface PrinterEntry {
  name: string;
  ip: string;
  port: number;
}

export interface DpiOption {
  label: string;
  value: number;
  /** Capture width in pixels; a multiple of 8 as the image print needs. */
  width: number;
}

/**
 * 300 dpi scales the 576-dot width by 300/203 (851 px); the image print takes only widths that are
 * a multiple of 8, so it is brought down to the next one below, 848.
 */
export const DPI_OPTIONS: readonly DpiOption[] = [
  { label: '203 DPI (Default)', value: 203, width: 576 },
  { label: '300 DPI (High Quality)', value: 300, width: Math.floor((576 * 300) / 203 / 8) * 8 },
];

export function captureWidth(dpi: number): number {
  return DPI_OPTIONS.find((o) => o.value === dpi)?.width ?? 576;
}

const set = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** Main, parcel and kitchen, each only when its address is set. */
export function printer_entries(settings: Partial<RestaurantSettings> | null): PrinterEntry[] {
  if (!settings) return [];
  const rows: [unknown, unknown, unknown, string][] = [
    [
      settings.main_printer_ip,
      settings.main_printer_name,
      settings.main_printer_port,
      'Main (Bill)',
    ],
    [
      settings.parcel_printer_ip,
      settings.parcel_printer_name,
      settings.parcel_printer_port,
      'Parcel',
    ],
    [
      settings.kitchen_printer_ip,
      settings.kitchen_printer_name,
      settings.kitchen_printer_port,
      'Kitchen (KOT)',
    ],
  ];
  return rows
    .filter(([ip]) => set(ip))
    .map(([ip, name, port, fallback]) => ({
      name: set(name) ? name : fallback,
      ip: ip as string,
      port: portNumber(port) ?? 9100,
    }));
}

const two = (n: number) => String(n).padStart(2, '0');

/** "YYYY-MM-DD h:mm:ss AM" from a stored local time; a text that is no date stays as it is. */
export function bill_time(createdAt: string): string {
  const date = new Date(createdAt.replace(' ', 'T'));
  if (Number.isNaN(date.getTime())) return createdAt;
  const h = date.getHours();
  return (
    `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ` +
    `${h % 12 === 0 ? 12 : h % 12}:${two(date.getMinutes())}:${two(date.getSeconds())} ` +
    (h < 12 ? 'AM' : 'PM')
  );
}

export function pccLabels(n: number): { window: string; webview: string } {
  return { window: `BillWindow-${n}`, webview: `BillWebview-${n}` };
}

export function pccUrl(restaurant: string | null | undefined, bill: BillData): string {
  return `/dash/${restaurant ?? ''}/cashier/bill_print_preview?bill_data=${encodeURIComponent(
    JSON.stringify(bill),
  )}`;
}

/** The windows one visit of a screen has opened. */
export interface PrintWindowCounter {
  count: number;
}

export function new_print_window_counter(): PrintWindowCounter {
  return { count: 0 };
}

export interface OpenOptions {
  restaurant: string | null | undefined;
  counter: PrintWindowCounter;
  /** The screen's error banner. */
  setError(text: string): void;
  /** The screen's available area; the screen's own by default. */
  area?: { width: number; height: number };
}

/** Opens a Print Control Center window for the bill. */
export async function open_print_control_center(
  bill: BillData,
  options: OpenOptions,
): Promise<void> {
  options.counter.count += 1;
  const labels = pccLabels(options.counter.count);
  const url = pccUrl(options.restaurant, bill);
  console.log('Opening print preview window for Unicode/Tamil print...');
  const area = options.area ?? { width: screen.availWidth, height: screen.availHeight };
  try {
    const stopClose = await listen(
      WindowEvents.closeRequested,
      () => {
        void stopClose().catch(() => {});
        destroyWindow(labels.window).catch((err) =>
          console.error('Failed to close the print window:', err),
        );
      },
      { kind: 'Window', label: labels.window },
    );
    await createWindow(
      {
        label: labels.window,
        title: 'Morvenline Print Control Center',
        center: true,
        visible: true,
        maximized: true,
        resizable: true,
        width: 1280,
        height: 720,
      },
      {
        onCreated: () => {
          createWebview(
            labels.window,
            { label: labels.webview, url, x: 0, y: 0, ...area },
            {
              onCreated: () => console.log(`Webview ${labels.webview} successfully attached.`),
              onError: (err) => console.error('Webview creation error:', err),
            },
          ).catch((err) => console.error('Webview creation error:', err));
        },
        onError: (err) => {
          void stopClose().catch(() => {});
          console.error('Window creation error:', err);
        },
      },
    );
  } catch (err) {
    const text = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
    options.setError(`Fatal Window Creation Error: ${text || 'Check logs.'}`);
  }
}
