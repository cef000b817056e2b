import type { IconName } from '$lib/components/icons/paths';

export interface AdminLink {
  label: string;
  /** After "/dash/{restaurant}/". */
  target: string;
  icon: IconName;
}

export const ADMIN_SIDEBAR_LINKS: readonly AdminLink[] = [
  { label: 'Categories', target: 'admin/categories', icon: 'grid' },
  { label: 'Products', target: 'admin/products', icon: 'box' },
  { label: 'Clients', target: 'admin/clients', icon: 'users' },
  { label: 'Users', target: 'admin/users', icon: 'user' },
  { label: 'Waiters', target: 'admin/sellers', icon: 'waiter' },
  { label: 'Daily Report', target: 'admin/dailyreport', icon: 'report' },
  { label: 'PSR Daily', target: 'admin/daily_products_sales', icon: 'chart' },
  { label: 'PSR Monthly', target: 'admin/monthly_products_sales', icon: 'chart' },
  { label: 'Monthly Report', target: 'admin/monthlyreport', icon: 'calendar' },
  { label: 'Settings', target: 'admin/settings', icon: 'settings' },
];

export type BadgeColour = 'yellow' | 'red' | 'amber';

export interface AdminTile {
  label: string;
  colour: BadgeColour;
  target: string;
  icon: IconName;
}

// "Reports" opens the daily report, the first of the report screens that the column lists.
export const ADMIN_HOME_TILES: readonly AdminTile[] = [
  { label: 'Categories', colour: 'yellow', target: 'admin/categories', icon: 'grid' },
  { label: 'Products', colour: 'yellow', target: 'admin/products', icon: 'box' },
  { label: 'Clients', colour: 'red', target: 'admin/clients', icon: 'users' },
  { label: 'Users', colour: 'amber', target: 'admin/users', icon: 'user' },
  { label: 'Reports', colour: 'red', target: 'admin/dailyreport', icon: 'report' },
  { label: 'Settings', colour: 'yellow', target: 'admin/settings', icon: 'settings' },
];
