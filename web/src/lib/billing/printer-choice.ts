import { portNumber } from '$lib/pos/settings';

// Which printer a bill goes to. A pickup order goes to the parcel printer when both its address
// and port are set; everything else to the main printer.

export const FALLBACK_PRINTER_IP = '192.168.0.200';
export const FALLBACK_PRINTER_PORT = 9100;

export interface PrinterTarget {
  ip: string;
  port: number;
}

export interface PrinterSettings {
  main_printer_ip?: string | null;
  main_printer_port?: number | string | null;
  parcel_printer_ip?: string | null;
  parcel_printer_port?: number | string | null;
}

const isSet = (ip: string | null | undefined): ip is string => typeof ip === 'string' && ip !== '';

export function choose_printer(orderType: string, settings: PrinterSettings): PrinterTarget {
  const parcelPort = portNumber(settings.parcel_printer_port);
  if (orderType === 'pickup' && isSet(settings.parcel_printer_ip) && parcelPort !== null)
    return { ip: settings.parcel_printer_ip, port: parcelPort };
  return main_printer(settings);
}

/** The main printer, with the fallback address and port for what is missing. */
export function main_printer(settings: PrinterSettings): PrinterTarget {
  return {
    ip: isSet(settings.main_printer_ip) ? settings.main_printer_ip : FALLBACK_PRINTER_IP,
    port: portNumber(settings.main_printer_port) ?? FALLBACK_PRINTER_PORT,
  };
}
