import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { json, startLoopbackService, type Reply } from '$lib/testing/loopback-service';
import { day_label } from './day-label';
import { load_monthly_report } from './load';
import { local_date, utc_month } from './periods';

// Node reads TZ afresh whenever it changes, so each case runs in the zone it names.
function inZone<T>(zone: string, run: () => T): T {
  const saved = process.env.TZ;
  process.env.TZ = zone;
  try {
    return run();
  } finally {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  }
}

describe('default periods', () => {
  it('at 01:00 local on the 1st east of UTC the month is still the previous one', () => {
    inZone('Asia/Kolkata', () => {
      const at = new Date(2026, 3, 1, 1, 0);
      expect(local_date(at)).toBe('2026-04-01');
      expect(utc_month(at)).toBe('2026-03');
    });
  });

  it('west of UTC the local date can trail the UTC month', () => {
    inZone('America/New_York', () => {
      const at = new Date(2026, 0, 31, 22, 0);
      expect(local_date(at)).toBe('2026-01-31');
      expect(utc_month(at)).toBe('2026-02');
    });
  });
});

describe('day_label', () => {
  it.each([
    ['2025-12-01', 'Mon, Dec 1, 2025'],
    ['2025-12-01 00:00:00', 'Mon, Dec 1, 2025'],
    ['2024-02-29', 'Thu, Feb 29, 2024'],
    ['', '-'],
    [null, '-'],
    ['someday', 'someday'],
  ])('%j reads %s', (text, label) => {
    expect(day_label(text)).toBe(label);
  });

  it.each(['Pacific/Honolulu', 'UTC', 'Asia/Kolkata', 'Pacific/Kiritimati'])(
    'the row date is its own calendar date in %s',
    (zone) => {
      expect(inZone(zone, () => day_label('2025-12-01'))).toBe('Mon, Dec 1, 2025');
    },
  );
});

describe('load_monthly_report over loopback HTTP', () => {
  let reply: Reply = json(200, {});
  let service: Awaited<ReturnType<typeof startLoopbackService>>;
  beforeAll(async () => {
    service = await startLoopbackService(() => reply);
  });
  afterAll(() => service.close());
  const access = () => ({ public_url: service.base, restaurant: 'demo', auth_token: 't' });

  it('gives the days and the summary as sent', async () => {
    const daily = [
      { order_date: '2025-12-01', cash_amount: '1.00', qr_amount: 2, total_amount: '3' },
    ];
    const summary = {
      total_monthly_cash: '1.00',
      total_monthly_qr_amount: 2,
      total_monthly_amount: '3',
    };
    reply = json(200, { status: true, daily, summary });
    expect(await load_monthly_report(access(), '2025-12')).toEqual({ ok: true, daily, summary });
    expect(service.seen.at(-1)?.url).toBe('/demo/orders/monthly/2025-12');
  });

  it('fills in a missing list and summary', async () => {
    reply = json(200, { status: true });
    expect(await load_monthly_report(access(), '2025-12')).toEqual({
      ok: true,
      daily: [],
      summary: { total_monthly_cash: 0, total_monthly_qr_amount: 0, total_monthly_amount: 0 },
    });
  });

  it.each([
    [json(500, { message: 'Report service down' }), 'Report service down'],
    [json(500, { status: false }), 'Failed to load monthly data.'],
    [json(200, { status: false }), 'Failed to load bills'],
    [json(200, { status: false, message: 'No such month' }), 'No such month'],
  ])('%j fails with %s', async (r, text) => {
    reply = r;
    expect(await load_monthly_report(access(), '2025-12')).toEqual({ ok: false, error: text });
  });

  it.each([
    ['an unreadable answer', { status: 200, body: '{', contentType: 'application/json' }],
    ['a failed answer that is not JSON', { status: 500, body: '<html>', contentType: 'text/html' }],
  ])('%s reads "Error fetching bills: " and the reading error', async (_name, r) => {
    reply = r;
    const result = await load_monthly_report(access(), '2025-12');
    expect(result.ok).toBe(false);
    expect(!result.ok && result.error).toMatch(/^Error fetching bills: .*JSON/);
  });
});
