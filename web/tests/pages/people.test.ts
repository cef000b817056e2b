import { describe, expect, it } from 'vitest';
import { pageSession, service, site } from './support/page-session';
import { DEMO, sessionSeed, waitForRows } from './support/pages';
import { failNext, openScreen, watchAlerts, watchRequests } from './admin-support';

const s = pageSession({ reset: 'test', signIn: ['admin', 'cashier1'] });
const { tokens } = s;

const admin = () => sessionSeed('admin', 'admin', tokens.admin);
const rowTexts = (testId: string) =>
  s.page
    .getByTestId(testId)
    .evaluateAll((rows) =>
      rows.map((r) =>
        [...r.querySelectorAll('td')].map((td) =>
          (td.textContent ?? '').replace(/\s+/g, ' ').trim(),
        ),
      ),
    );
const dialog = () => s.page.getByRole('dialog');

describe('Client Management (admin)', () => {
  it('lists the clients with their fields as shown and adds one', async () => {
    const sent = watchRequests(s.page, service);
    await openScreen(s, site, 'admin/clients', admin());
    await waitForRows(s.page.getByTestId('client-row'), 5);
    expect(await s.page.getByTestId('client-count').textContent()).toBe('Total Clients: 5');
    const rows = await rowTexts('client-row');
    expect(rows[0]).toEqual([
      'Arun Kumar',
      '9840012345',
      'arun.kumar@example.com',
      '14 North Mada Street, Chennai, Tamil Nadu',
      '120',
      '2025-06-02',
    ]);
    // A missing state leaves an empty part with its comma.
    expect(rows[2][3]).toBe('22 Lake View Road, Madurai,');
    expect(rows[4].slice(0, 4)).toEqual(['N/A', '9500056789', 'N/A', 'N/A']);

    await s.page.getByRole('button', { name: '+ Add New Client' }).click();
    await dialog().getByLabel('Phone Number').fill('  98400 77777 ');
    await dialog().getByLabel('Name').fill('Devi');
    await dialog().getByRole('button', { name: 'Save Client' }).click();
    await expect.poll(() => s.page.getByTestId('client-row').count(), { timeout: 10_000 }).toBe(6);
    expect(await s.page.getByRole('status').textContent()).toContain('Client created successfully');
    expect(await dialog().count()).toBe(0);
    const post = sent.find((r) => r.method === 'POST')!;
    expect(post.path).toBe(`/${DEMO}/clients`);
    expect(post.body).toEqual({
      name: 'Devi',
      phone: '98400 77777',
      email: '',
      address: '',
      district: '',
      state: '',
    });
    // The banners clear 5 seconds after the attempt.
    await s.page.getByRole('status').waitFor({ state: 'detached', timeout: 10_000 });
  });

  it('a refused add shows the reason above the list and in the dialog', async () => {
    await openScreen(s, site, 'admin/clients', admin());
    await waitForRows(s.page.getByTestId('client-row'), 5);
    await s.page.getByRole('button', { name: '+ Add New Client' }).click();
    await dialog().getByLabel('Phone Number').fill('9840012345');
    await dialog().getByRole('button', { name: 'Save Client' }).click();
    const text = 'A client with this phone number already exists';
    await expect
      .poll(() => s.page.getByRole('alert').textContent(), { timeout: 10_000 })
      .toBe(text);
    expect(await s.page.getByTestId('dialog-error').textContent()).toBe(text);
  });
});

describe('Clients (cashier)', () => {
  it('shows the cashier presentation', async () => {
    await openScreen(
      s,
      site,
      'cashier/clients',
      sessionSeed('cashier', 'cashier1', tokens.cashier1),
    );
    await waitForRows(s.page.getByTestId('client-row'), 5);
    expect(await s.page.getByTestId('client-count').textContent()).toBe('Total: 5');
    const rows = await rowTexts('client-row');
    expect(rows[0]).toEqual([
      'A Arun Kumar',
      '9840012345',
      'arun.kumar@example.com',
      '14 North Mada Street, Chennai',
      '120',
      '2025-06-02',
    ]);
    expect(rows[3].slice(2, 5)).toEqual(['-', '-', '10']);
    expect(rows[4][0]).toBe('? N/A');
    expect(await s.page.getByTestId('cashier-sidebar').count()).toBe(1);
  });

  it('below 768 px the column opens from the menu and the dark layer closes it', async () => {
    await s.page.setViewportSize({ width: 600, height: 800 });
    await openScreen(
      s,
      site,
      'cashier/clients',
      sessionSeed('cashier', 'cashier1', tokens.cashier1),
    );
    const column = s.page.getByTestId('cashier-sidebar');
    await expect
      .poll(() => column.getAttribute('class'), { timeout: 20_000 })
      .toContain('mobile-hidden-sidebar');
    await s.page.getByRole('button', { name: 'Open sidebar menu' }).click();
    await expect
      .poll(() => column.getAttribute('class'), { timeout: 10_000 })
      .toContain('bottom-sheet-sidebar');
    await s.page.getByTestId('sidebar-overlay').click({ position: { x: 500, y: 400 } });
    await expect
      .poll(() => column.getAttribute('class'), { timeout: 10_000 })
      .toContain('mobile-hidden-sidebar');
    expect(await s.page.getByTestId('sidebar-overlay').count()).toBe(0);
  });

  it('without a token nothing is asked and the session is said to be over', async () => {
    const sent = watchRequests(s.page, service);
    await openScreen(s, site, 'cashier/clients', sessionSeed('cashier', 'cashier1', null));
    await expect
      .poll(() => s.page.getByRole('alert').textContent(), { timeout: 20_000 })
      .toBe('Session expired. Please log in again.');
    expect(await s.page.getByText('No Clients Found').count()).toBe(1);
    expect(sent.filter((r) => r.path.endsWith('/clients'))).toEqual([]);
  });
});

describe('Waiters', () => {
  const toast = () => s.page.getByTestId('toast');

  async function openWaiters() {
    await openScreen(s, site, 'admin/sellers', admin());
    await waitForRows(s.page.getByTestId('waiter-row'), 4);
  }

  it('creates a waiter, edits one as listed and switches a status', async () => {
    const sent = watchRequests(s.page, service);
    await openWaiters();
    const rows = await rowTexts('waiter-row');
    expect(rows[3]).toEqual(expect.arrayContaining(['4', 'Kavitha', 'N/A', 'Inactive']));
    expect(rows[3].at(-1)).toBe('Edit | Activate');

    await s.page.getByRole('button', { name: 'New Waiter' }).click();
    await dialog().getByLabel('Waiter Name').fill('Ravi');
    // The phone field stops at 10 characters.
    await dialog().getByLabel('Phone Number').fill('98401 000099');
    expect(await dialog().getByLabel('Phone Number').inputValue()).toBe('98401 0000');
    await dialog().getByRole('button', { name: 'Create Waiter' }).click();
    await expect.poll(() => s.page.getByTestId('waiter-row').count(), { timeout: 10_000 }).toBe(5);
    expect(await toast().textContent()).toBe('Waiter created successfully');
    expect(sent.filter((r) => r.method === 'POST').at(-1)!.body).toEqual({
      id: null,
      name: 'Ravi',
      phone: '98401 0000',
      email: '',
      is_active: 1,
    });

    // An edit without touching the check box sends the listed flag.
    await s.page.getByTestId('waiter-row').nth(1).getByRole('button', { name: 'Edit' }).click();
    expect(await dialog().getByRole('heading').textContent()).toBe('Edit Waiter');
    await dialog().getByLabel('Email (Optional)').fill('lakshmi@example.com');
    await dialog().getByRole('button', { name: 'Save Changes' }).click();
    await expect.poll(() => dialog().count(), { timeout: 10_000 }).toBe(0);
    expect(sent.filter((r) => r.method === 'POST').at(-1)!.body).toEqual({
      id: 2,
      name: 'Lakshmi',
      phone: '9840100002',
      email: 'lakshmi@example.com',
      is_active: 1,
    });
    // After touching it, a boolean.
    await s.page.getByTestId('waiter-row').nth(1).getByRole('button', { name: 'Edit' }).click();
    await dialog().getByLabel('Is Active?').uncheck();
    await dialog().getByRole('button', { name: 'Save Changes' }).click();
    await expect.poll(() => dialog().count(), { timeout: 10_000 }).toBe(0);
    expect(sent.filter((r) => r.method === 'POST').at(-1)!.body).toMatchObject({
      id: 2,
      is_active: false,
    });
    await expect
      .poll(async () => (await rowTexts('waiter-row'))[1][6], { timeout: 10_000 })
      .toBe('Inactive');

    await s.page.getByTestId('waiter-row').nth(3).getByRole('button', { name: 'Activate' }).click();
    await expect
      .poll(() => toast().textContent(), { timeout: 10_000 })
      .toBe('Waiter Kavitha successfully activated.');
    await expect
      .poll(async () => (await rowTexts('waiter-row'))[3][6], { timeout: 10_000 })
      .toBe('Active');
  });

  it('refuses a phone of fewer than 10 characters once typed', async () => {
    const sent = watchRequests(s.page, service);
    await openWaiters();
    await s.page.getByRole('button', { name: 'New Waiter' }).click();
    await dialog().getByLabel('Waiter Name').fill('Ravi');
    await dialog().getByLabel('Phone Number').fill('984010000');
    await dialog().getByRole('button', { name: 'Create Waiter' }).click();
    await s.page.waitForTimeout(300);
    expect(sent.filter((r) => r.method === 'POST')).toEqual([]);
    expect(await dialog().count()).toBe(1);
  });

  it('a failed load shows its text in place of the table', async () => {
    await failNext(service, { path: 'waiters/list', status: 500 });
    await openScreen(s, site, 'admin/sellers', admin());
    await expect
      .poll(() => s.page.getByTestId('waiters-error').textContent(), { timeout: 20_000 })
      .toBe('Injected failure');
    expect(await toast().textContent()).toBe('Injected failure');
  });
});

describe('Users', () => {
  it('lists the accounts and creates one, alerting the outcome', async () => {
    const alerts = watchAlerts(s.page);
    await openScreen(s, site, 'admin/users', admin());
    await waitForRows(s.page.getByTestId('user-row'), 3);
    expect((await rowTexts('user-row'))[1]).toEqual([
      '2',
      'cashier1',
      'Cashier',
      '2025-01-10 09:05:00',
      'Yes',
      'Deactivate',
    ]);
    await s.page.getByRole('button', { name: 'New Users' }).click();
    await dialog().getByLabel('Username').fill('cashier2');
    await dialog().getByLabel('Password').fill('secret-2');
    await dialog().getByLabel('User Role').selectOption('cashier');
    await dialog().getByRole('button', { name: 'Create User' }).click();
    await expect.poll(() => s.page.getByTestId('user-row').count(), { timeout: 10_000 }).toBe(4);
    expect(alerts).toEqual(['User created successfully!']);
    expect(await dialog().count()).toBe(0);
    expect(s.console).toContain('warning: UI Message: User created successfully!');
  });

  it('a refused account shows the error text and alerts it, the dialog staying open', async () => {
    const alerts = watchAlerts(s.page);
    await openScreen(s, site, 'admin/users', admin());
    await waitForRows(s.page.getByTestId('user-row'), 3);
    await s.page.getByRole('button', { name: 'New Users' }).click();
    await dialog().getByLabel('Username').fill('admin');
    await dialog().getByLabel('Password').fill('x');
    await dialog().getByLabel('User Role').selectOption('admin');
    await dialog().getByRole('button', { name: 'Create User' }).click();
    const text = 'Error creating user: Username already exists';
    await expect.poll(() => alerts, { timeout: 10_000 }).toEqual([text]);
    expect(await s.page.getByTestId('users-error').textContent()).toBe(text);
    expect(await dialog().getByLabel('Username').inputValue()).toBe('admin');
  });

  it('a cashier token is refused, and the refusal alerted', async () => {
    const alerts = watchAlerts(s.page);
    await openScreen(s, site, 'admin/users', sessionSeed('admin', 'cashier1', tokens.cashier1));
    await expect
      .poll(() => alerts, { timeout: 20_000 })
      .toEqual(['Only administrators may do this']);
    expect(await s.page.getByText('No users found.').count()).toBe(1);
  });
});
