import type { MorvenlineBridge } from '../transport';
import { createNativeDouble, type NativeDouble } from './native-double';

export interface InstalledDouble {
  native: NativeDouble;
  bridge: MorvenlineBridge;
  /** Lets queued native work (event deliveries) run. */
  settle(): Promise<void>;
  remove(): void;
}

/** Puts a recording bridge on globalThis, as the desktop host would on window. */
export function installBridgeDouble(windowLabel = 'main'): InstalledDouble {
  const callbacks = new Map<number, { fn: (p: unknown) => void; once: boolean }>();
  let nextId = 1;
  const bridge: MorvenlineBridge = {
    invoke: (cmd, args = {}) => native.handle(cmd, args),
    transformCallback(fn, once = false) {
      const id = nextId++;
      callbacks.set(id, { fn, once });
      return id;
    },
    unregisterCallback: (id) => void callbacks.delete(id),
    deliver(id, payload) {
      const cb = callbacks.get(id);
      if (!cb) return;
      if (cb.once) callbacks.delete(id);
      cb.fn(payload);
    },
    metadata: { windowLabel, webviewLabel: windowLabel },
  };
  const native = createNativeDouble((id, payload) => bridge.deliver(id, payload));
  const g = globalThis as { __MORVENLINE__?: MorvenlineBridge };
  g.__MORVENLINE__ = bridge;
  return {
    native,
    bridge,
    settle: () => new Promise((resolve) => setTimeout(resolve, 5)),
    remove: () => {
      delete g.__MORVENLINE__;
    },
  };
}
