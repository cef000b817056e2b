import { closeChannel, invoke, openChannel, pluginCommand } from './transport';

// System-wide keyboard shortcuts. Each press and release of a registered key arrives on the
// handler's channel; the channel is closed again when the key is unregistered.

export type ShortcutState = 'Pressed' | 'Released';

export interface ShortcutEvent {
  shortcut: string;
  id: number;
  state: ShortcutState;
}

export type ShortcutHandler = (event: ShortcutEvent) => void;

const cmd = (name: string) => pluginCommand('global-shortcut', name);
const channels = new Map<string, number>();

// Calls leave in the order the page makes them, each after the previous one is answered: a page
// that goes releases its keys before the next page's registrations reach the native side.
let queue: Promise<unknown> = Promise.resolve();
function serial<T>(fn: () => Promise<T>): Promise<T> {
  const run = queue.then(fn, fn);
  queue = run.catch(() => {});
  return run;
}

function forget(shortcut: string): void {
  const channel = channels.get(shortcut);
  if (channel !== undefined) {
    closeChannel(channel);
    channels.delete(shortcut);
  }
}

/** Registers one or more shortcuts with one handler. */
export async function register(
  shortcuts: string | string[],
  handler: ShortcutHandler,
): Promise<void> {
  const list = Array.isArray(shortcuts) ? shortcuts : [shortcuts];
  const channel = openChannel<ShortcutEvent>(handler);
  try {
    await serial(() => invoke(cmd('register'), { shortcuts: list, handler: channel }));
  } catch (err) {
    closeChannel(channel);
    throw err;
  }
  for (const s of list) {
    forget(s);
    channels.set(s, channel);
  }
}

export async function unregister(shortcuts: string | string[]): Promise<void> {
  const list = Array.isArray(shortcuts) ? shortcuts : [shortcuts];
  await serial(() => invoke(cmd('unregister'), { shortcuts: list }));
  for (const s of list) forget(s);
}

export async function unregisterAll(): Promise<void> {
  await serial(() => invoke(cmd('unregister_all'), {}));
  for (const s of [...channels.keys()]) forget(s);
}

export function isRegistered(shortcut: string): Promise<boolean> {
  return serial(() => invoke<boolean>(cmd('is_registered'), { shortcut }));
}

/**
 * The pages' way of taking a key: unregister it first when it is already registered (that failure
 * is ignored), then register it with a handler that sees only presses.
 */
export async function takeShortcut(
  shortcut: string,
  onPressed: (event: ShortcutEvent) => void,
): Promise<void> {
  try {
    if (await isRegistered(shortcut)) await unregister(shortcut);
  } catch {
    // An earlier owner that cannot be released does not stop the new registration.
  }
  await register(shortcut, (event) => {
    if (event.state === 'Pressed') onPressed(event);
  });
}
