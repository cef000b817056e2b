// The cashier column's clock: 12-hour hours without a leading zero, two-digit minutes and
// seconds, the short US date, and AM for hours 0 to 11, PM for 12 to 23.

export interface ClockFace {
  hours: string;
  minutes: string;
  seconds: string;
  period: 'AM' | 'PM';
  /** e.g. "MON, JAN 5" */
  date: string;
}

const two = (n: number) => String(n).padStart(2, '0');

export function clockFace(now: Date): ClockFace {
  const h = now.getHours();
  return {
    hours: String(h % 12 === 0 ? 12 : h % 12),
    minutes: two(now.getMinutes()),
    seconds: two(now.getSeconds()),
    period: h >= 12 ? 'PM' : 'AM',
    date: now
      .toLocaleDateString('en-US', { weekday: 'short', month: 'short', day: 'numeric' })
      .toUpperCase(),
  };
}

export const CLOCK_TICK_MS = 1000;
