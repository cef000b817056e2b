import type { OrderRecord } from '$lib/api/records';
import { confirm, message } from '$lib/native/dialog';
import { errorText } from './money';
import { build_reprint_bill, type ReprintSettings } from './reprint-bill';
import type { BillData } from './records';
import {
  RECEIPT_WIDTH,
  ping_printer,
  print_image_bill,
  print_restaurant_bill,
  unreachableQuestion,
} from './submit-and-print';

// Reprinting a stored order from a daily report: as text on the main printer, or for a Tamil
// print language as an image (cashier screen) or in the Print Control Center (admin screen).

export const RECEIPT_MISSING_FOR_REPRINT = 'Receipt element not found for image generation.';

export interface ReprintContext {
  /** The screen's settings (the main printer's address and port come from here). */
  settings: ReprintSettings;
  username: string | null;
  /** "cashier" checks the printer first and prints images itself; "admin" opens the window. */
  screen: 'cashier' | 'admin';
  setError(text: string | null): void;
  /** Cashier screen: draws the bill in the hidden receipt host, gives its PNG data URL. */
  capture?: (bill: BillData) => Promise<string>;
  /** Admin screen: opens the Print Control Center with the bill. */
  openPrintControlCenter?: (bill: BillData) => Promise<void> | void;
}

const blank = (v: unknown) => v === null || v === undefined || String(v).trim() === '';

export async function reprint(record: OrderRecord, context: ReprintContext): Promise<void> {
  const ip = context.settings?.main_printer_ip;
  const port = context.settings?.main_printer_port;
  if (blank(ip) || blank(port)) {
    context.setError(
      `Critical: Main Printer IP (${ip ?? ''}) or Port (${port ?? ''}) is not configured for reprint.`,
    );
    return;
  }
  try {
    if (context.screen === 'cashier') {
      try {
        const answers = await ping_printer(String(ip), Number(port));
        if (answers === false) {
          context.setError(`Printer at ${ip}:${port} is unreachable. Please check connection.`);
          await message(
            unreachableQuestion(
              String(ip),
              Number(port),
              'Please check if printer is on and connected to network.',
            ),
            { title: 'Printer Connection Error', kind: 'error' },
          );
          return;
        }
      } catch (err) {
        console.error('Ping check failed:', err);
      }
    }
    const bill = build_reprint_bill(record, context.settings, context.username);
    const go = await confirm('Do you want to reprint this bill?', {
      title: 'Reprint Bill',
      kind: 'info',
    });
    if (!go) return;
    const language = bill.default_print_lang.toLowerCase();
    if (language === 'uni' || language === 'tamil') {
      if (context.screen === 'admin') {
        await context.openPrintControlCenter?.(bill);
        return;
      }
      try {
        if (!context.capture) throw new Error(RECEIPT_MISSING_FOR_REPRINT);
        const image = await context.capture(bill);
        await print_image_bill({
          base64Image: image,
          ip: bill.target_printer_ip,
          port: bill.target_printer_port,
          width: RECEIPT_WIDTH,
        });
      } catch (err) {
        context.setError(`Image Printing Error: ${errorText(err)}`);
      }
      return;
    }
    await print_restaurant_bill(bill);
  } catch (err) {
    context.setError(`Error reprinting bill: ${errorText(err)}`);
  }
}
