import type { OrderRecord } from '$lib/api/records';
import type { BillData } from '$lib/billing/records';
import { reprint } from '$lib/billing/reprint';
import type { SessionData } from '$lib/session/session-data';
import { local_date } from './bill-time';
import {
  default_printer_settings,
  load_printer_settings,
  send_daily_report,
  type PrinterSettings,
} from './report-print';
import { cancel_bill, fetch_bills } from './requests';
import {
  compute_payment_totals,
  visible_bills,
  zero_totals,
  type BillFilter,
  type PaymentTotals,
} from './totals';

// What both daily report screens hold and do: the day's bills and totals, the card filter, the
// expanded bill, the error banner, and the actions on a bill and on the day.

export const LOADING_LINE = 'Loading bills...';
export const EMPTY_DAY_LINE = 'No Bills Found today';

export interface DailyReportView {
  date: string;
  bills: OrderRecord[];
  totals: PaymentTotals;
  filter: BillFilter;
  expanded: number | string | null;
  error: string | null;
  /** Admin screen: shown while the list is empty. */
  statusLine: string;
  /** Cashier screen: a load is under way. */
  loading: boolean;
  settings: PrinterSettings;
}

export interface ReprintRoad {
  /** Cashier screen: draws the bill in the hidden receipt host, gives its PNG data URL. */
  capture?: (bill: BillData) => Promise<string>;
  /** Admin screen: opens the Print Control Center with the bill. */
  openPrintControlCenter?: (bill: BillData) => Promise<void> | void;
}

export function create_daily_report(
  session: SessionData,
  screen: 'admin' | 'cashier',
  road: ReprintRoad = {},
  fetcher: typeof fetch = (...args) => fetch(...args),
) {
  // The day's records are kept as received and replaced whole, never changed in place: they are
  // held without deep reactivity, so a day of a thousand bills costs no per-field bookkeeping.
  let date = $state(local_date());
  let bills = $state.raw<OrderRecord[]>([]);
  let totals = $state.raw<PaymentTotals>(zero_totals());
  let filter = $state<BillFilter>('all');
  let expanded = $state<number | string | null>(null);
  let error = $state<string | null>(null);
  let statusLine = $state('');
  let loading = $state(true);
  let settings = $state.raw<PrinterSettings>(default_printer_settings());
  const view: DailyReportView = {
    get date() {
      return date;
    },
    set date(v) {
      date = v;
    },
    get bills() {
      return bills;
    },
    set bills(v) {
      bills = v;
    },
    get totals() {
      return totals;
    },
    set totals(v) {
      totals = v;
    },
    get filter() {
      return filter;
    },
    set filter(v) {
      filter = v;
    },
    get expanded() {
      return expanded;
    },
    set expanded(v) {
      expanded = v;
    },
    get error() {
      return error;
    },
    set error(v) {
      error = v;
    },
    get statusLine() {
      return statusLine;
    },
    set statusLine(v) {
      statusLine = v;
    },
    get loading() {
      return loading;
    },
    set loading(v) {
      loading = v;
    },
    get settings() {
      return settings;
    },
    set settings(v) {
      settings = v;
    },
  };
  let latest = 0;

  const setError = (text: string | null) => {
    view.error = text;
  };

  /** load_bills: a later load replaces what an earlier one would show. */
  async function load_bills(): Promise<void> {
    const mine = ++latest;
    if (screen === 'admin') view.statusLine = LOADING_LINE;
    view.loading = true;
    view.bills = [];
    const outcome = await fetch_bills(session, view.date, fetcher);
    if (mine !== latest) return;
    if (outcome.ok) {
      view.bills = outcome.orders;
      view.totals = compute_payment_totals(outcome.orders);
      if (screen === 'admin') view.statusLine = outcome.orders.length === 0 ? EMPTY_DAY_LINE : '';
    } else {
      view.error = outcome.error;
    }
    view.loading = false;
  }

  async function read_settings(): Promise<void> {
    view.settings = await load_printer_settings();
  }

  return {
    view,
    shown: () => visible_bills(view.bills, view.filter),
    /** On opening: both loads start at once. */
    start() {
      void load_bills();
      void read_settings();
    },
    load_bills,
    choose_filter(filter: BillFilter) {
      view.filter = filter;
    },
    toggle(id: number | string) {
      view.expanded = view.expanded === id ? null : id;
    },
    dismiss() {
      view.error = null;
    },
    async cancel(id: number | string) {
      const result = await cancel_bill(session, id, fetcher);
      if (result.outcome === 'cancelled') await load_bills();
      else if (result.outcome === 'failed') view.error = result.error;
    },
    async reprint(record: OrderRecord) {
      await reprint($state.snapshot(record) as OrderRecord, {
        settings: $state.snapshot(view.settings),
        username: session.username,
        screen,
        setError,
        capture: road.capture,
        openPrintControlCenter: road.openPrintControlCenter,
      });
    },
    async print_report() {
      const error = await send_daily_report({
        billCount: view.bills.length,
        settings: $state.snapshot(view.settings),
        date: view.date,
        username: session.username,
        totals: $state.snapshot(view.totals),
      });
      if (error !== null) view.error = error;
    },
  };
}

export type DailyReport = ReturnType<typeof create_daily_report>;
