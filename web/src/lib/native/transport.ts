// The page side of the command bridge. The desktop host injects window.__MORVENLINE__ into every
// frame of the local origin; everything under $lib/native goes through the functions here, so the
// pages never touch the bridge object itself and tests can put a recording double in its place.

export interface MorvenlineBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  transformCallback(fn: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  deliver(id: number, payload: unknown): void;
  metadata: { windowLabel: string; webviewLabel: string };
}

/** Text of the rejection when the page runs without the desktop host. */
export const NO_BRIDGE = 'The desktop bridge is not available in this window';

function bridge(): MorvenlineBridge | undefined {
  return (globalThis as { __MORVENLINE__?: MorvenlineBridge }).__MORVENLINE__;
}

export function hasBridge(): boolean {
  return bridge() !== undefined;
}

/** Calls a command; resolves with its JSON reply, rejects with the error text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(NO_BRIDGE);
  try {
    return b.invoke(cmd, args) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}

/** Opens a callback channel for native-to-page messages; gives its id. */
export function openChannel<T>(fn: (payload: T) => void, once = false): number {
  const b = bridge();
  if (!b) throw new Error(NO_BRIDGE);
  return b.transformCallback(fn as (payload: unknown) => void, once);
}

export function closeChannel(id: number): void {
  bridge()?.unregisterCallback(id);
}

export function currentLabels(): { windowLabel: string; webviewLabel: string } | null {
  return bridge()?.metadata ?? null;
}

/** Name of a plugin command as the bridge routes it. */
export function pluginCommand(plugin: string, command: string): string {
  return `plugin:${plugin}|${command}`;
}
