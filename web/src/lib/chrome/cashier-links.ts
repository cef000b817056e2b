import type { IconName } from '$lib/components/icons/paths';

export interface CashierLink {
  label: string;
  /** After "/dash/{restaurant}/". */
  target: string;
  /** The link is highlighted while the current path contains this. */
  marker: string;
  icon: IconName;
}

export const CASHIER_LINKS: readonly CashierLink[] = [
  { label: 'POS', target: 'cashier/home', marker: '/home', icon: 'pos' },
  { label: 'Clients', target: 'cashier/clients', marker: '/clients', icon: 'users' },
  { label: 'Daily Report', target: 'cashier/dailyreport', marker: '/dailyreport', icon: 'report' },
  {
    label: 'Product Sales',
    target: 'cashier/daily_products_sales',
    marker: '/daily_products_sales',
    icon: 'chart',
  },
  {
    label: 'Monthly Sales',
    target: 'cashier/monthlyreport',
    marker: '/monthlyreport',
    icon: 'calendar',
  },
];

export function dashLink(restaurant: string | null | undefined, target: string): string {
  return `/dash/${restaurant ?? ''}/${target}`;
}

export function isHighlighted(pathname: string, link: CashierLink): boolean {
  return pathname.includes(link.marker);
}
