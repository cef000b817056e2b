import { isRegistered, register, unregister, unregisterAll } from '$lib/native/global-shortcut';

// The order-entry screen's system-wide keys, registered one after the other in a fixed order.

export const POS_KEYS = [
  'F1',
  'F2',
  'F3',
  'F4',
  'F5',
  'F7',
  'F8',
  'F9',
  'F10',
  'F11',
  'Escape',
] as const;
export type PosKey = (typeof POS_KEYS)[number];

export type PosKeyActions = Record<PosKey, () => void | Promise<void>>;

async function registerKey(key: PosKey, action: () => void | Promise<void>): Promise<void> {
  try {
    if (await isRegistered(key)) await unregister(key);
  } catch {
    // An earlier owner that cannot be released does not stop this registration.
  }
  await register(key, async (event) => {
    if (event.state !== 'Pressed') return;
    console.log(`Shortcut ${key} triggered`);
    await action();
  });
}

/** Registers every key in turn; a key that fails is logged and the next one still registered. */
export async function register_pos_shortcuts(
  actions: PosKeyActions,
  stillShown: () => boolean = () => true,
): Promise<void> {
  try {
    for (const key of POS_KEYS) {
      if (!stillShown()) return;
      try {
        await registerKey(key, actions[key]);
      } catch (err) {
        console.error(`❌ Failed to register ${key}:`, err);
      }
    }
  } catch (err) {
    console.error('Shortcut setup error:', err);
  }
}

export async function release_pos_shortcuts(): Promise<void> {
  try {
    await unregisterAll();
  } catch (err) {
    console.error('Failed to unregister shortcuts:', err);
  }
}
