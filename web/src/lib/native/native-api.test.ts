import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type InstalledDouble } from './double/install';
import { ask, confirm, message } from './dialog';
import { emit, listen } from './event';
import { isRegistered, register, takeShortcut, unregister, unregisterAll } from './global-shortcut';
import { getStore, loadStore } from './store';
import { NO_BRIDGE, invoke } from './transport';
import { createWebview } from './webview';
import { createWindow } from './window';

let double: InstalledDouble;
beforeEach(() => {
  double = installBridgeDouble();
});
afterEach(() => {
  double.remove();
});

describe('transport', () => {
  it('rejects every call when the page runs without the desktop host', async () => {
    double.remove();
    await expect(invoke('ping_printer', { ip: '127.0.0.1', port: 9100 })).rejects.toBe(NO_BRIDGE);
  });

  it('passes application commands and their arguments through unchanged', async () => {
    double.native.commands.set('ping_printer', () => false);
    await expect(invoke('ping_printer', { ip: '127.0.0.1', port: 9 })).resolves.toBe(false);
    expect(double.native.calls).toEqual([
      { cmd: 'ping_printer', args: { ip: '127.0.0.1', port: 9 } },
    ]);
  });

  it('hands the native rejection text to the caller', async () => {
    await expect(invoke('print_nothing')).rejects.toBe('Command print_nothing not found');
  });
});

describe('store', () => {
  it('keeps values per file and writes the file only on save', async () => {
    const store = await loadStore('settings.json', { autoSave: false });
    expect(double.native.callsOf('plugin:store|load')[0].args).toEqual({
      path: 'settings.json',
      options: { autoSave: false },
    });
    await store.set('a', { n: 1 });
    expect(await store.get('a')).toEqual({ n: 1 });
    expect(await store.get('missing')).toBeUndefined();
    expect(double.native.files.get('settings.json')).toBeUndefined();
    await store.save();
    expect(double.native.files.get('settings.json')).toEqual({ a: { n: 1 } });
    await store.clear();
    expect(await store.length()).toBe(0);
    expect(double.native.files.get('settings.json')).toEqual({ a: { n: 1 } });
  });

  it('finds a loaded store by its file name and reuses its resource', async () => {
    expect(await getStore('x.json')).toBeNull();
    const first = await loadStore('x.json');
    const again = await getStore('x.json');
    expect(again?.rid).toBe(first.rid);
    expect((await loadStore('x.json')).rid).toBe(first.rid);
  });
});

describe('dialog', () => {
  it('sends the message with its options and returns the answer', async () => {
    double.native.dialogAnswers.push(true, false);
    await expect(
      ask('Go on?', { title: 'Printer Connection Error', kind: 'warning', okLabel: 'Yes' }),
    ).resolves.toBe(true);
    await expect(confirm('Print?')).resolves.toBe(false);
    await message('Done', { kind: 'info' });
    expect(double.native.calls.map((c) => c.args)).toEqual([
      { message: 'Go on?', title: 'Printer Connection Error', kind: 'warning', okLabel: 'Yes' },
      { message: 'Print?' },
      { message: 'Done', kind: 'info' },
    ]);
  });
});

describe('global shortcuts', () => {
  it('delivers presses and releases to the handler until the key is unregistered', async () => {
    const seen: string[] = [];
    await register('F2', (e) => seen.push(`${e.shortcut}:${e.state}`));
    await double.native.press('F2');
    await double.native.press('F2', 'Released');
    expect(seen).toEqual(['F2:Pressed', 'F2:Released']);
    const channel = double.native.shortcuts.get('F2')!;
    await unregister('F2');
    double.bridge.deliver(channel, { shortcut: 'F2', id: 9, state: 'Pressed' });
    expect(seen).toHaveLength(2);
    expect(await isRegistered('F2')).toBe(false);
  });

  it('takes a key that is already registered and reacts to presses only', async () => {
    const old = vi.fn();
    await register('F6', old);
    const pressed = vi.fn();
    await takeShortcut('F6', pressed);
    const cmds = double.native.calls.map((c) => c.cmd);
    expect(cmds.slice(-3)).toEqual([
      'plugin:global-shortcut|is_registered',
      'plugin:global-shortcut|unregister',
      'plugin:global-shortcut|register',
    ]);
    await double.native.press('F6', 'Released');
    await double.native.press('F6');
    expect(pressed).toHaveBeenCalledTimes(1);
    expect(old).not.toHaveBeenCalled();
  });

  it('sends the calls in the order they are made, each after the previous answer', async () => {
    await register('F1', () => {});
    // A page that goes releases everything while the next one takes its key at once.
    const release = unregisterAll();
    const take = takeShortcut('F1', () => {});
    await Promise.all([release, take]);
    expect(double.native.calls.map((c) => c.cmd.split('|')[1])).toEqual([
      'register',
      'unregister_all',
      'is_registered',
      'register',
    ]);
    expect(double.native.shortcuts.has('F1')).toBe(true);
  });

  it('closes the channel of a registration the native side refuses', async () => {
    double.native.failNext.set('plugin:global-shortcut|register', 'HotKey already registered');
    await expect(register('F3', () => {})).rejects.toBe('HotKey already registered');
    expect(double.native.shortcuts.has('F3')).toBe(false);
  });
});

describe('events and windows', () => {
  it('delivers events to listeners until they stop listening', async () => {
    const payloads: unknown[] = [];
    const stop = await listen<number>('tick', (e) => payloads.push(e.payload));
    await emit('tick', 1);
    await double.settle();
    await stop();
    await emit('tick', 2);
    await double.settle();
    expect(payloads).toEqual([1]);
    expect(double.native.listeners).toHaveLength(0);
  });

  it('reports a created window once, and only for its own label', async () => {
    const created = vi.fn();
    await createWindow({ label: 'W-1', width: 800, height: 600 }, { onCreated: created });
    await createWindow({ label: 'W-2' });
    await double.settle();
    expect(created).toHaveBeenCalledTimes(1);
    expect(double.native.listeners).toHaveLength(0);
  });

  it('rejects a second window with the same label and leaves no listener behind', async () => {
    await createWindow({ label: 'W-1' });
    await double.settle();
    await expect(createWindow({ label: 'W-1' })).rejects.toMatch('already exists');
    expect(double.native.listeners).toHaveLength(0);
  });

  it('creates a web view inside an existing window', async () => {
    await createWindow({ label: 'W-1' });
    const ready = vi.fn();
    await createWebview(
      'W-1',
      { label: 'V-1', url: '/a', x: 0, y: 0, width: 10, height: 10 },
      { onCreated: ready },
    );
    await double.settle();
    expect(ready).toHaveBeenCalledOnce();
    expect(double.native.webviews.get('V-1')).toEqual({ windowLabel: 'W-1', url: '/a' });
  });
});
