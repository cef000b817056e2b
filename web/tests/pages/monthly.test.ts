import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { pageSession, service, site } from './support/page-session';
import { DEMO } from './support/pages';
import { control } from './support/reference-service';
import { openSignedIn } from './support/report-orders';

// The sample orders of December 2025 give three days and the summary 540.00 / 270.00 / 1545.00.
const SAMPLE_MONTH = '2025-12';

const s = pageSession({ reset: 'block', signIn: ['admin', 'cashier1'] });
const { tokens } = s;

const adminReport = `/dash/${DEMO}/admin/monthlyreport`;
const cashierReport = `/dash/${DEMO}/cashier/monthlyreport`;

const cellsOf = (page: Page) =>
  page
    .getByTestId('day-row')
    .evaluateAll((trs) =>
      trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => (td as HTMLElement).innerText)),
    );
const card = async (page: Page, id: string) =>
  (await page.getByTestId(id).innerText()).replace(/\s+/g, ' ');

async function inZone(page: Page, zone: string): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setTimezoneOverride', { timezoneId: zone });
}

/** Alerts of the page, answered at once. */
function alerts(page: Page): string[] {
  const seen: string[] = [];
  page.on('dialog', (dialog) => {
    seen.push(`${dialog.type()}: ${dialog.message()}`);
    void dialog.accept();
  });
  return seen;
}

describe('admin monthly report', () => {
  it('offers the UTC month and loads another one only on Submit', async () => {
    const { page } = s;
    await inZone(page, 'Asia/Kolkata');
    // 01:00 on 1 January 2026 in India: still December 2025 in UTC.
    await page.clock.setFixedTime(new Date('2025-12-31T19:30:00Z'));
    await openSignedIn(page, site, adminReport, 'admin', tokens.admin);
    await expect.poll(() => page.getByTestId('day-row').count()).toBe(3);
    expect(await page.getByLabel('Month').inputValue()).toBe(SAMPLE_MONTH);
    expect(await page.getByRole('heading', { name: 'Monthly Summary : 2025-12' }).count()).toBe(1);
    expect(await card(page, 'card-total')).toBe('Total Monthly Amount ₹1545.00');
    expect(await card(page, 'card-cash')).toBe('Monthly Cash ₹540.00');
    expect(await card(page, 'card-qr')).toBe('Monthly QR ₹270.00');
    expect(await cellsOf(page)).toEqual([
      ['2025-12-01', '₹220.00', '₹270.00', '₹1010.00'],
      ['2025-12-02', '₹110.00', '₹0.00', '₹110.00'],
      ['2025-12-15', '₹210.00', '₹0.00', '₹425.00'],
    ]);

    // The heading follows the field at once; the figures wait for Submit.
    await page.getByLabel('Month').fill('2031-10');
    await expect
      .poll(() => page.getByRole('heading', { name: 'Monthly Summary : 2031-10' }).count())
      .toBe(1);
    expect(await page.getByTestId('day-row').count()).toBe(3);
    await page.getByRole('button', { name: 'Submit' }).click();
    await expect.poll(() => page.getByTestId('day-row').count()).toBe(0);
    expect(await card(page, 'card-total')).toBe('Total Monthly Amount ₹0.00');
  });

  it.each([
    [
      { status: 500, body: { status: false, message: 'Report store offline' } },
      'Report store offline',
    ],
    [{ status: 500, body: { status: false } }, 'Failed to load monthly data.'],
    // A failed answer is read as JSON: one that is not is an exception.
    [{ status: 500, body: '<html>' }, /^Error fetching bills: .+/],
    [{ status: 200, body: { status: false } }, 'Failed to load bills'],
    [{ status: 200, body: '{not json' }, /^Error fetching bills: .+/],
  ])('a failure (%j) is alerted and the figures stay', async (failure, text) => {
    const { page } = s;
    const seen = alerts(page);
    await openSignedIn(page, site, adminReport, 'admin', tokens.admin);
    await page.getByLabel('Month').fill(SAMPLE_MONTH);
    await page.getByRole('button', { name: 'Submit' }).click();
    await expect.poll(() => page.getByTestId('day-row').count()).toBe(3);

    await control(service, 'fail-next', { ...failure, path: `orders/monthly/${SAMPLE_MONTH}` });
    await page.getByRole('button', { name: 'Submit' }).click();
    await expect.poll(() => seen.length).toBe(1);
    expect(seen[0].startsWith('alert: ')).toBe(true);
    expect(seen[0].slice('alert: '.length)).toMatch(
      typeof text === 'string' ? new RegExp(`^${text.replace(/[.]/g, '\\.')}$`) : text,
    );
    expect(await page.getByTestId('day-row').count()).toBe(3);
    expect(await card(page, 'card-total')).toBe('Total Monthly Amount ₹1545.00');
  });
});

describe('cashier monthly report', () => {
  it.each(['Pacific/Honolulu', 'Asia/Kolkata', 'Pacific/Kiritimati'])(
    'reads each row as its own calendar date in %s',
    async (zone) => {
      const { page } = s;
      await inZone(page, zone);
      await openSignedIn(page, site, cashierReport, 'cashier', tokens.cashier1);
      await page.getByLabel('Select Month').fill(SAMPLE_MONTH);
      await page.getByRole('button', { name: 'Submit' }).click();
      await expect.poll(() => page.getByTestId('day-row').count()).toBe(3);
      expect(await page.getByText(`Overview for ${SAMPLE_MONTH}`).count()).toBe(1);
      expect(await cellsOf(page)).toEqual([
        ['Mon, Dec 1, 2025\n2025-12-01', '₹220.00', '₹270.00', '₹1010.00'],
        ['Tue, Dec 2, 2025\n2025-12-02', '₹110.00', '₹0.00', '₹110.00'],
        ['Mon, Dec 15, 2025\n2025-12-15', '₹210.00', '₹0.00', '₹425.00'],
      ]);
      expect(
        await page
          .locator('thead th')
          .evaluateAll((ths) => ths.map((th) => th.textContent?.trim())),
      ).toEqual(['Date', 'Cash Sales', 'QR / UPI Sales', 'Total Sales']);
      expect(await card(page, 'card-total')).toBe('Total Monthly Amount ₹1545.00');
      expect(await card(page, 'card-cash')).toBe('Total Cash ₹540.00');
      expect(await card(page, 'card-qr')).toBe('Total QR / UPI ₹270.00');
    },
  );

  it('a failure empties the breakdown, keeps the cards and is dismissed by a click', async () => {
    // A failed answer that is not JSON: the reading error, not the fallback text.
    const { page } = s;
    await openSignedIn(page, site, cashierReport, 'cashier', tokens.cashier1);
    await page.getByLabel('Select Month').fill(SAMPLE_MONTH);
    await page.getByRole('button', { name: 'Submit' }).click();
    await expect.poll(() => page.getByTestId('day-row').count()).toBe(3);

    await control(service, 'fail-next', {
      status: 502,
      body: 'bad gateway',
      path: `orders/monthly/${SAMPLE_MONTH}`,
    });
    await page.getByRole('button', { name: 'Submit' }).click();
    const box = page.getByTestId('monthly-error');
    await expect.poll(() => box.count()).toBe(1);
    expect(await box.innerText()).toMatch(/^Error: Error fetching bills: .+\s+Click to dismiss$/);
    expect(await page.getByTestId('day-row').count()).toBe(0);
    expect(await page.getByTestId('no-rows').innerText()).toMatch(
      /No Data Found\s+No sales recorded for this month\./,
    );
    expect(await card(page, 'card-total')).toBe('Total Monthly Amount ₹1545.00');
    await box.click();
    await expect.poll(() => box.count()).toBe(0);
  });

  it('a month without sales', async () => {
    const { page } = s;
    await openSignedIn(page, site, cashierReport, 'cashier', tokens.cashier1);
    await page.getByLabel('Select Month').fill('2031-10');
    await page.getByRole('button', { name: 'Submit' }).click();
    await expect.poll(() => page.getByTestId('no-rows').count()).toBe(1);
    expect(await page.getByTestId('monthly-error').count()).toBe(0);
    expect(await card(page, 'card-cash')).toBe('Total Cash ₹0.00');
  });
});
