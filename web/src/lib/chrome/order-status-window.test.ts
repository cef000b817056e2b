import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type InstalledDouble } from '$lib/native/double/install';
import { installWebStorage } from '$lib/testing/web-storage';
import {
  orderStatusOpener,
  registerOrderStatusKey,
  releaseOrderStatusKey,
} from './order-status-window';

let double: InstalledDouble;
let storage: ReturnType<typeof installWebStorage>;
beforeEach(() => {
  double = installBridgeDouble();
  storage = installWebStorage();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  double.remove();
  vi.restoreAllMocks();
});

describe('order status window', () => {
  it('opens nothing without a token', async () => {
    await orderStatusOpener(() => 'demo').open();
    expect(double.native.calls).toEqual([]);
    expect(console.log).toHaveBeenCalledWith('Authentication token missing.');
  });

  it('creates the window, then its web view on the token URL, numbering from 1', async () => {
    storage.session.setItem('bauth', 'tok-1');
    const opener = orderStatusOpener(() => 'demo', { count: 0 });
    await opener.open();
    await double.settle();
    await opener.open();
    await double.settle();
    const windows = double.native.callsOf('plugin:window|create').map((c) => c.args.options);
    expect(windows[0]).toEqual({
      label: 'OrderStatus-1',
      title: 'Order Status Update (F6)',
      width: 800,
      height: 600,
      center: true,
      resizable: true,
    });
    expect(windows[1]).toMatchObject({ label: 'OrderStatus-2' });
    const views = double.native.callsOf('plugin:webview|create_webview').map((c) => c.args);
    expect(views[0]).toEqual({
      windowLabel: 'OrderStatus-1',
      options: {
        label: 'OrderStatusWebview-1',
        url: '/dash/demo/cashier/order_status_change?token=tok-1',
        x: 0,
        y: 0,
        width: 800,
        height: 600,
      },
    });
    expect(views).toHaveLength(2);
  });

  it("numbers across the session: a later page's column opens the next window", async () => {
    storage.session.setItem('bauth', 't');
    // The column of one page opens a window; the page changes and its window stays open.
    await orderStatusOpener(() => 'demo').open();
    await double.settle();
    await orderStatusOpener(() => 'demo').open();
    await double.settle();
    const labels = double.native
      .callsOf('plugin:webview|create_webview')
      .map((c) => String(c.args.windowLabel));
    expect(labels).toHaveLength(2);
    const [first, second] = labels.map((l) => Number(/^OrderStatus-(\d+)$/.exec(l)![1]));
    expect(second).toBe(first + 1);
    expect(console.error).not.toHaveBeenCalled();
  });

  it('on a screen it can measure, opens each window 30 px from the one before', async () => {
    storage.session.setItem('bauth', 't');
    vi.stubGlobal('screen', { availLeft: 0, availTop: 0, availWidth: 1280, availHeight: 800 });
    try {
      const opener = orderStatusOpener(() => 'demo', { count: 0 });
      for (let i = 0; i < 2; i++) {
        await opener.open();
        await double.settle();
      }
    } finally {
      vi.unstubAllGlobals();
    }
    const windows = double.native.callsOf('plugin:window|create').map((c) => c.args.options);
    expect(windows).toEqual([
      expect.objectContaining({ label: 'OrderStatus-1', x: 240, y: 80, width: 800, height: 600 }),
      expect.objectContaining({ label: 'OrderStatus-2', x: 270, y: 110, width: 800, height: 600 }),
    ]);
    expect(windows.map((w) => Object.hasOwn(w as object, 'center'))).toEqual([false, false]);
  });

  it('reports a window that cannot be created', async () => {
    storage.session.setItem('bauth', 't');
    double.native.windows.add('OrderStatus-1');
    await orderStatusOpener(() => 'demo', { count: 0 }).open();
    await double.settle();
    expect(console.error).toHaveBeenCalledWith(
      'Failed to execute new window command:',
      expect.stringContaining('already exists'),
    );
    expect(double.native.callsOf('plugin:webview|create_webview')).toEqual([]);
  });
});

describe('F6', () => {
  it('takes the key over from an earlier owner and opens on presses only', async () => {
    double.native.shortcuts.set('F6', 999);
    const open = vi.fn();
    await registerOrderStatusKey(open);
    expect(double.native.shortcuts.get('F6')).not.toBe(999);
    await double.native.press('F6', 'Released');
    expect(open).not.toHaveBeenCalled();
    await double.native.press('F6');
    expect(open).toHaveBeenCalledOnce();
    expect(console.log).toHaveBeenCalledWith('F6 Shortcut Registered Successfully');
    await releaseOrderStatusKey();
    expect(double.native.shortcuts.has('F6')).toBe(false);
  });

  it('logs a refused registration and does not throw', async () => {
    double.native.failNext.set('plugin:global-shortcut|register', 'refused');
    await registerOrderStatusKey(() => {});
    expect(console.error).toHaveBeenCalledWith('Failed to register F6 shortcut:', 'refused');
  });

  it('ignores a failing release', async () => {
    double.native.failNext.set('plugin:global-shortcut|unregister', 'gone');
    await expect(releaseOrderStatusKey()).resolves.toBeUndefined();
  });
});
