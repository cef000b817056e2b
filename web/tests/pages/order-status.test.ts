import { describe, expect, it } from 'vitest';
import { pageSession, service, site } from './support/page-session';
import { DEMO, openWith, storage } from './support/pages';
import { control } from './support/reference-service';
import { insertOrders } from './support/report-orders';

const PATH = `/dash/${DEMO}/cashier/order_status_change`;

const s = pageSession({ signIn: ['cashier1'] });
const { tokens } = s;

/** Opens the window's page the way the cashier column does: restaurant stored, token in the URL. */
async function openWindow(withToken = true): Promise<void> {
  await openWith(s.page, site, withToken ? `${PATH}?token=${tokens.cashier1}` : PATH, {
    local: { restaurant: DEMO },
  });
  await s.page.getByRole('heading', { name: 'Order Status' }).waitFor();
}

async function search(text: string): Promise<void> {
  await s.page.getByPlaceholder('Enter Order Number or ID...').fill(text);
  await s.page.getByPlaceholder('Enter Order Number or ID...').press('Enter');
}

const errorText = () => s.page.getByTestId('status-error').textContent();

async function serviceOrder(id: number) {
  const response = await fetch(`${service}__control/orders?restaurant=${DEMO}`);
  const { orders } = (await response.json()) as { orders: Record<string, unknown>[] };
  return orders.find((o) => o.id === id)!;
}

const pending = (over: Record<string, unknown> = {}) => ({
  created_at: '2029-02-01 10:00:00',
  total_amount: '245.50',
  order_status: 'new',
  payment_method: 'cash',
  payment_status: 'pending',
  ...over,
});

describe('order-status window', () => {
  it('moves the token into its session and out of its address, also across a reload', async () => {
    await openWindow();
    await expect.poll(() => s.page.evaluate(() => location.search)).toBe('');
    expect(new URL(s.page.url()).pathname).toBe(PATH);
    expect((await storage(s.page)).session).toEqual({ bauth: tokens.cashier1 });
    await s.page.reload();
    await s.page.getByRole('heading', { name: 'Order Status' }).waitFor();
    expect((await storage(s.page)).session).toEqual({ bauth: tokens.cashier1 });
    expect(await s.page.getByText('Update payment status for transactions').count()).toBe(1);
  });

  it('finds a pending order, marks it paid by UPI and closes itself', async () => {
    const [id] = await insertOrders(service, [pending()]);
    await openWindow();
    await search(String(id));
    const card = s.page.getByTestId('order-card');
    await card.waitFor();
    expect(await card.getByRole('heading').textContent()).toBe(
      `Order #ORD-${String(id).padStart(4, '0')}`,
    );
    expect((await s.page.getByTestId('order-line').textContent())?.trim()).toBe(`ID: ${id} • NEW`);
    expect(await s.page.getByTestId('payment-badge').textContent()).toBe('PENDING');
    expect((await s.page.getByTestId('order-total').textContent())?.trim()).toBe('₹245.50');
    expect((await s.page.getByTestId('order-method').textContent())?.trim()).toBe('Cash (Pending)');
    expect(await s.page.getByRole('radio', { name: 'Cash' }).getAttribute('aria-checked')).toBe(
      'true',
    );

    await s.page.getByRole('radio', { name: 'UPI / QR' }).click();
    expect((await s.page.getByTestId('order-method').textContent())?.trim()).toBe(
      'UPI / QR (Pending)',
    );
    await s.page.getByRole('button', { name: 'MARK AS PAID' }).click();
    await expect
      .poll(() => s.page.getByTestId('status-success').textContent())
      .toContain('Payment status updated successfully! Closing window...');
    expect(await s.page.getByTestId('payment-badge').textContent()).toBe('PAID');
    expect(await s.page.getByText('Payment Completed').count()).toBe(1);
    expect(await s.page.getByText('This order has been fully settled.').count()).toBe(1);
    expect((await s.page.getByTestId('order-method').textContent())?.trim()).toBe('UPI / QR');
    expect((await s.page.getByTestId('order-line').textContent())?.trim()).toBe(
      `ID: ${id} • READY`,
    );
    expect(await s.page.getByRole('button', { name: 'MARK AS PAID' }).count()).toBe(0);

    await expect.poll(() => s.native.callsOf('plugin:window|destroy').length).toBe(1);
    expect(s.native.callsOf('plugin:window|destroy')[0].args).toEqual({ label: 'main' });
    expect(await serviceOrder(id)).toMatchObject({ payment_status: 'paid', payment_method: 'upi' });
  });

  it('looks an order up by its number and shows a settled one without a choice', async () => {
    const [id] = await insertOrders(service, [
      pending({ payment_method: 'upi', payment_status: 'paid', order_status: 'completed' }),
    ]);
    await openWindow();
    await search(`ORD-${String(id).padStart(4, '0')}`);
    await s.page.getByTestId('paid-note').waitFor();
    expect(await s.page.getByTestId('payment-badge').textContent()).toBe('PAID');
    expect((await s.page.getByTestId('order-method').textContent())?.trim()).toBe('UPI / QR');
    expect(await s.page.getByText('Select Payment Method').count()).toBe(0);
  });

  it('shows the texts of a missing query, an unknown order and a refused update', async () => {
    const [id] = await insertOrders(service, [pending()]);
    await openWindow();
    await search('');
    await expect.poll(errorText).toContain('Please enter an Order ID or Order Number.');
    await search('999999');
    await expect.poll(errorText).toContain('Order not found');

    await search(String(id));
    await s.page.getByTestId('order-card').waitFor();
    expect(await s.page.getByTestId('status-error').count()).toBe(0);
    await control(service, 'fail-next', {
      status: 500,
      body: { status: false },
      method: 'POST',
      path: 'order-status',
    });
    await s.page.getByRole('button', { name: 'MARK AS PAID' }).click();
    await expect.poll(errorText).toContain('Failed to update payment status.');
    expect(await s.page.getByRole('button', { name: 'MARK AS PAID' }).isEnabled()).toBe(true);
    expect(s.native.callsOf('plugin:window|destroy')).toEqual([]);
    expect(await serviceOrder(id)).toMatchObject({ payment_status: 'pending' });

    await s.page.getByRole('button', { name: 'Clear Search & Reset' }).click();
    expect(await s.page.getByTestId('order-card').count()).toBe(0);
    expect(await s.page.getByTestId('status-error').count()).toBe(0);
    expect(await s.page.getByPlaceholder('Enter Order Number or ID...').inputValue()).toBe('');
  });

  it('asks for a sign-in when the window has no token', async () => {
    await openWindow(false);
    await search('1');
    await expect.poll(errorText).toContain('Authentication token missing. Please log in again.');
  });

  it('reports a lookup that cannot reach the service', async () => {
    await openWindow();
    await s.page.route('**/orders/order-status/**', (route) => route.abort());
    await search('1');
    await expect.poll(errorText).toContain('An error occurred while fetching the order.');
    expect(s.console).toContainEqual(expect.stringContaining('Error fetching order:'));
  });
});
