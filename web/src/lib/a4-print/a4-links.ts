// Where the administrator's reports lead to the A4 sheets of the period they show. The sheets open
// in the same window (they need its sign-in), are printed with the web view's own print command
// and left with the web view's Back.

export function daily_print_path(restaurant: string | null | undefined, date: string): string {
  return `/dash/${restaurant ?? ''}/admin/dailyprint/${date}`;
}

export function monthly_print_path(restaurant: string | null | undefined, month: string): string {
  return `/dash/${restaurant ?? ''}/admin/monthlyprint/${month}`;
}

export const A4_LINK_LABEL = 'A4 Print';
