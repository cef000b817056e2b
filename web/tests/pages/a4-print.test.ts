import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, waitForPath } from './support/pages';
import { pageSession, service, site } from './support/page-session';
import { control } from './support/reference-service';
import { insertOrders, openSignedIn, type OrderSeed } from './support/report-orders';

const PRINT_TIME = /\d{2} [A-Z][a-z]{2} \d{4}, \d{2}:\d{2} [ap]m/;

const s = pageSession({ reset: 'block', signIn: ['admin'] });
const { tokens } = s;
let work: string;

const twoDigit = (n: number) => String(n).padStart(2, '0');
const bills = (date: string, n: number, seed: Partial<OrderSeed> = {}): OrderSeed[] =>
  Array.from({ length: n }, (_, i) => ({
    created_at: `${date} ${twoDigit(8 + Math.floor(i / 60))}:${twoDigit(i % 60)}:00`,
    total_amount: '10.00',
    ...seed,
  }));
const oneADay = (month: string, days: number): OrderSeed[] =>
  Array.from({ length: days }, (_, i) => ({
    created_at: `${month}-${twoDigit(i + 1)} 12:00:00`,
    payment_method: i % 2 ? 'upi' : 'cash',
    total_amount: '1500.00',
  }));

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), 'morvenline-a4-'));
  await insertOrders(service, [
    ...bills('2031-05-10', 41),
    ...bills('2031-05-11', 40),
    ...bills('2031-05-13', 20),
    ...oneADay('2031-01', 21),
    ...oneADay('2031-02', 20),
  ]);
});
afterAll(() => {
  if (work) rmSync(work, { recursive: true, force: true });
});

/** The page printed as Chromium prints it, on the paper its style rules ask for. */
async function printed(page: Page, name: string): Promise<{ file: string; pages: string[] }> {
  const file = join(work, `${name}.pdf`);
  writeFileSync(file, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const count = Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]);
  const size = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(info);
  // A4 is 595.28 x 841.89 points.
  expect([Math.round(Number(size?.[1])), Math.round(Number(size?.[2]))]).toEqual([595, 842]);
  const pages = Array.from({ length: count }, (_, i) =>
    execFileSync('pdftotext', ['-layout', '-f', `${i + 1}`, '-l', `${i + 1}`, file, '-'], {
      encoding: 'utf8',
    }),
  );
  return { file, pages };
}

const dailyPrint = (date: string) => `/dash/${DEMO}/admin/dailyprint/${date}`;
const monthlyPrint = (month: string) => `/dash/${DEMO}/admin/monthlyprint/${month}`;

describe('the way to the A4 sheets', () => {
  it("the administrator's daily report leads to the A4 sheet of the chosen date, and back", async () => {
    await openSignedIn(s.page, site, `/dash/${DEMO}/admin/dailyreport`, 'admin', tokens.admin);
    await s.page.getByLabel('Select Date').fill('2031-05-10');
    await s.page.getByRole('link', { name: 'A4 Print' }).click();
    await waitForPath(s.page, dailyPrint('2031-05-10'));
    await expect.poll(() => s.page.getByTestId('page-footer').allInnerTexts()).toHaveLength(3);
    expect(await s.page.getByTestId('bill-row').count()).toBe(41);
    await s.page.goBack();
    await waitForPath(s.page, `/dash/${DEMO}/admin/dailyreport`);
    await s.page.getByRole('link', { name: 'A4 Print' }).waitFor();
  });

  it("the administrator's monthly report leads to the A4 sheets of the chosen month", async () => {
    await openSignedIn(s.page, site, `/dash/${DEMO}/admin/monthlyreport`, 'admin', tokens.admin);
    // The month in the field, whether or not it was loaded with Submit.
    await s.page.getByLabel('Month').fill('2031-01');
    await s.page.getByRole('link', { name: 'A4 Print' }).click();
    await waitForPath(s.page, monthlyPrint('2031-01'));
    await s.page.getByTestId('summary-table').waitFor();
    expect(await s.page.getByTestId('day-row').count()).toBe(21);
    expect(await s.page.locator('.report-container').innerText()).toContain(
      'Monthly Payments Report : 2031-01',
    );
  });
});

describe('back from the A4 sheets', () => {
  it.each([
    ['daily', 'dailyreport', 'Select Date', '2031-05-10', dailyPrint],
    ['monthly', 'monthlyreport', 'Month', '2031-01', monthlyPrint],
  ])(
    'the %s report shows the period chosen before, loaded',
    async (_, screen, field, period, to) => {
      await openSignedIn(s.page, site, `/dash/${DEMO}/admin/${screen}`, 'admin', tokens.admin);
      await s.page.getByLabel(field).fill(period);
      await s.page.getByRole('link', { name: 'A4 Print' }).click();
      await waitForPath(s.page, to(period));
      await s.page.getByTestId('summary-table').waitFor();
      // Alt+Left, or Back in the context menu.
      await s.page.goBack();
      await waitForPath(s.page, `/dash/${DEMO}/admin/${screen}`);
      await expect.poll(() => s.page.getByLabel(field).inputValue()).toBe(period);
      if (screen === 'dailyreport') {
        // The day's 41 bills of 10.00 each.
        await expect
          .poll(() => s.page.getByTestId('card-value').first().textContent())
          .toBe('₹410.00');
        expect(await s.page.getByTestId('list-heading').innerText()).toContain(`Bills : ${period}`);
      } else {
        expect(
          await s.page.getByRole('heading', { name: `Monthly Summary : ${period}` }).count(),
        ).toBe(1);
        await expect.poll(() => s.page.getByTestId('day-row').count()).toBe(21);
      }
      // And once more: the A4 link leads to the same period.
      await s.page.getByRole('link', { name: 'A4 Print' }).click();
      await waitForPath(s.page, to(period));
    },
  );
});

describe('daily payments print', () => {
  it('a full sheet of 20 bills is one page, also for a window taller than the paper', async () => {
    await s.page.setViewportSize({ width: 1280, height: 1400 });
    await openSignedIn(s.page, site, dailyPrint('2031-05-13'), 'admin', tokens.admin);
    await s.page.getByTestId('summary-table').waitFor();
    const { pages } = await printed(s.page, 'daily-20');
    expect(pages).toHaveLength(1);
    expect(pages[0]).toContain('Page: 01 / 01');
    expect(pages[0]).toContain('Total Collection');
    // The desktop engine lays a print out at the window's height and with fonts that run a few
    // hundredths taller than here: the page holds no more than the sheet, and the sheet leaves
    // room on the paper (A4 less the 5 mm margins) for those fonts.
    await s.page.emulateMedia({ media: 'print' });
    const mm = await s.page.evaluate(() => {
      const px = 96 / 25.4;
      return {
        page: document.body.getBoundingClientRect().height / px,
        sheet: document.querySelector('.report-container')!.getBoundingClientRect().height / px,
      };
    });
    const paper = 297 - 2 * 5;
    expect(mm.page).toBeLessThanOrEqual(paper);
    expect(mm.sheet).toBeLessThanOrEqual(paper * 0.92);
  });

  it.each([
    [41, [20, 20, 1]],
    [40, [20, 20]],
  ])('%d bills: sheets of %j rows, the summary on the last', async (n, sizes) => {
    const date = n === 41 ? '2031-05-10' : '2031-05-11';
    await openSignedIn(s.page, site, dailyPrint(date), 'admin', tokens.admin);
    await s.page.getByTestId('page-footer').first().waitFor();
    const groups = s.page.getByTestId('bill-group');
    expect(
      await groups.evaluateAll((els) =>
        els.map((el) => el.querySelectorAll('[data-testid="bill-row"]').length),
      ),
    ).toEqual(sizes);

    const { pages } = await printed(s.page, `daily-${n}`);
    expect(pages).toHaveLength(sizes.length);
    pages.forEach((text, i) => {
      expect(text).toContain(`Page: ${twoDigit(i + 1)} / ${twoDigit(sizes.length)}`);
      expect(text).toMatch(new RegExp(`Print time: ${PRINT_TIME.source}`));
      expect(text.includes('Total Collection')).toBe(i === sizes.length - 1);
    });
    expect(pages[0]).toContain(`EOD Payments Report | Date: ${date}`);
    // Positions run on over the sheets: the last bill is number n, and the first of sheet 2 is 21.
    expect(pages.at(-1)).toMatch(new RegExp(`\\b${n}\\s+QBN-`));
    expect(pages[1]).toMatch(/\b21\s+QBN-/);
    expect(pages.at(-1)).toContain(`₹ ${(n * 10).toFixed(2)}`);
  });
});

describe('monthly payments print', () => {
  it.each([
    ['2031-02', 20, 2],
    ['2031-01', 21, 3],
  ])('%s with %d days: %d sheets with numbered footers', async (month, days, count) => {
    await openSignedIn(s.page, site, monthlyPrint(month), 'admin', tokens.admin);
    await s.page.getByTestId('summary-table').waitFor();
    expect(await s.page.getByTestId('day-row').count()).toBe(days);

    const { pages } = await printed(s.page, `monthly-${month}`);
    expect(pages).toHaveLength(count);
    pages.forEach((text, i) => {
      expect(text).toMatch(
        new RegExp(`Page ${i + 1} / ${count} \\| Printed time: ${PRINT_TIME.source}`),
      );
    });
    expect(pages[0]).toContain('Brellick');
    expect(pages[0]).toContain(`Monthly Payments Report : ${month}`);
    expect(pages.at(-1)).toContain('Monthly Summary');
    expect(pages.slice(0, -1).join('')).not.toContain('Monthly Summary');
  });
});

describe('daily payments print: bills and sums', () => {
  it('lists the bills oldest first and adds up what is not cancelled', async () => {
    const ids = await insertOrders(service, [
      { created_at: '2031-05-12 09:00:00', payment_method: 'cash', total_amount: '100.00' },
      { created_at: '2031-05-12 09:10:00', payment_method: 'upi', total_amount: '50.50' },
      { created_at: '2031-05-12 09:20:00', payment_method: 'pg', total_amount: '200.00' },
      {
        created_at: '2031-05-12 09:30:00',
        payment_method: 'cash',
        payment_status: 'pending',
        total_amount: '30.00',
        order_type: 'pickup',
      },
      {
        created_at: '2031-05-12 09:40:00',
        payment_method: 'cash',
        order_status: 'cancelled',
        order_type: '',
        total_amount: '999.00',
      },
    ]);
    await openSignedIn(s.page, site, dailyPrint('2031-05-12'), 'admin', tokens.admin);
    await s.page.getByTestId('summary-table').waitFor();
    const rows = await s.page
      .getByTestId('bill-row')
      .evaluateAll((trs) =>
        trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent?.trim())),
      );
    expect(rows).toEqual([
      ['1', `QBN-${ids[0]}`, 'Fullfilled', 'dining', '₹ 100.00 - cash', '2031-05-12 09:00:00'],
      ['2', `QBN-${ids[1]}`, 'Fullfilled', 'dining', '₹ 50.50 - upi', '2031-05-12 09:10:00'],
      ['3', `QBN-${ids[2]}`, 'Fullfilled', 'dining', '₹ 200.00 - pg', '2031-05-12 09:20:00'],
      ['4', `QBN-${ids[3]}`, 'Fullfilled', 'pickup', '₹ 30.00 - cash', '2031-05-12 09:30:00'],
      ['5', `QBN-${ids[4]}`, 'Cancelled', 'N/A', '₹ 999.00 - cash', '2031-05-12 09:40:00'],
    ]);
    const cancelled = s.page.getByTestId('bill-row').last().locator('td').first();
    expect(
      await cancelled.evaluate((td) => {
        const style = getComputedStyle(td);
        return [style.textDecorationLine, style.color];
      }),
    ).toEqual(['line-through', 'rgb(153, 153, 153)']);
    const summary = await s.page
      .getByTestId('summary-table')
      .locator('tr')
      .evaluateAll((trs) =>
        trs.map((tr) => [...tr.querySelectorAll('th, td')].map((c) => c.textContent?.trim())),
      );
    expect(summary).toEqual([
      ['Payment Type', 'Amount (₹)'],
      ['Cash', '₹ 130.00'],
      ['QR', '₹ 50.50'],
      ['Total Collection', '₹ 380.50'],
    ]);
    expect(await s.page.getByTestId('page-footer').innerText()).toMatch(
      new RegExp(`^Page: 01 / 01\\s+Print time: ${PRINT_TIME.source}$`),
    );
  });

  it.each([
    ['2031-06-01', null, 'No Bills Found Today'],
    ['2031-06-02', { status: 500 }, 'Error fetching data'],
    ['2031-06-03', { status: 200, body: { status: true } }, 'Error fetching data'],
  ])('%s shows its state: %j -> %s', async (date, failure, text) => {
    if (failure) await control(service, 'fail-next', { ...failure, path: `orders/${date}` });
    await openSignedIn(s.page, site, dailyPrint(date), 'admin', tokens.admin);
    await expect.poll(() => s.page.getByTestId('report-state').textContent()).toBe(text);
    expect(await s.page.getByRole('table').count()).toBe(0);
    expect(await s.page.locator('.report-container').innerText()).toContain(
      `EOD Payments Report | Date: ${date}`,
    );
  });
});

describe('monthly payments print: days and summary', () => {
  it('prints cash and QR in their shortest form and the total of both', async () => {
    const daily = [
      { order_date: '2031-03-01', cash_amount: '1500.00', qr_amount: '250.50', total_amount: '9' },
      { order_date: '2031-03-02', cash_amount: 0.1, qr_amount: '0.20', total_amount: '9' },
    ];
    await control(service, 'fail-next', {
      status: 200,
      body: { status: true, daily },
      path: 'orders/monthly/2031-03',
    });
    await openSignedIn(s.page, site, monthlyPrint('2031-03'), 'admin', tokens.admin);
    await s.page.getByTestId('summary-table').waitFor();
    const cells = await s.page
      .locator('tr')
      .evaluateAll((trs) =>
        trs.map((tr) => [...tr.querySelectorAll('th, td')].map((c) => c.textContent?.trim())),
      );
    expect(cells).toEqual([
      ['#', 'Date', 'Cash (₹)', 'QR (₹)', 'Total (₹)'],
      ['1', '2031-03-01', '1500', '250.5', '1750.50'],
      ['2', '2031-03-02', '0.1', '0.2', '0.30'],
      ['Payment Type', 'Amount (₹)'],
      // Without a summary in the answer, the sums of the days.
      ['Cash', '1500.10'],
      ['QR', '250.70'],
      ['Total', '1750.80'],
    ]);
  });

  it('shows the summary as the service sends it', async () => {
    await openSignedIn(s.page, site, monthlyPrint('2025-12'), 'admin', tokens.admin);
    await s.page.getByTestId('summary-table').waitFor();
    expect(await s.page.getByTestId('summary-table').innerText()).toMatch(
      /Cash\s+540\.00\s+QR\s+270\.00\s+Total\s+1545\.00/,
    );
    // The day's total is cash and QR added up, not the service's day total.
    expect(await s.page.getByTestId('day-row').first().innerText()).toMatch(
      /^1\s+2025-12-01\s+220\s+270\s+490\.00$/,
    );
  });

  it.each([
    ['2031-07', null, 'No Data Found'],
    ['2031-08', { status: 503 }, 'Error fetching data'],
    ['2031-09', { status: 200, body: { status: true, summary: {} } }, 'Error fetching data'],
  ])('%s shows its state: %j -> %s', async (month, failure, text) => {
    if (failure)
      await control(service, 'fail-next', { ...failure, path: `orders/monthly/${month}` });
    await openSignedIn(s.page, site, monthlyPrint(month), 'admin', tokens.admin);
    await expect.poll(() => s.page.getByTestId('report-state').textContent()).toBe(text);
    const shown = await s.page.locator('.report-container').innerText();
    expect(shown).toContain(`Month: ${month}`);
    expect(shown).toContain('Ph: ');
    expect(shown).not.toContain('Brellick');
  });
});
