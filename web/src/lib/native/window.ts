import { WindowEvents, once, type UnlistenFn } from './event';
import { currentLabels, invoke, pluginCommand } from './transport';

export interface WindowOptions {
  label: string;
  title?: string;
  width?: number;
  height?: number;
  x?: number;
  y?: number;
  center?: boolean;
  resizable?: boolean;
  maximized?: boolean;
  visible?: boolean;
  focus?: boolean;
}

export interface CreationWatch {
  /** Runs once when the framework reports the new label created. */
  onCreated?: () => void;
  /** Runs once with the error text when the framework reports that creation failed. */
  onError?: (error: string) => void;
}

/**
 * Listens for the created / error events of the target label before `start` runs, so neither is missed;
 * both listeners go as soon as one of them fires.
 */
export async function watchCreation(
  target: { kind: 'Window' | 'Webview'; label: string },
  watch: CreationWatch,
  start: () => Promise<unknown>,
): Promise<void> {
  const stops: UnlistenFn[] = [];
  const stopAll = () => {
    for (const stop of stops) void stop().catch(() => {});
  };
  stops.push(
    await once(
      WindowEvents.created,
      () => {
        stopAll();
        watch.onCreated?.();
      },
      target,
    ),
  );
  stops.push(
    await once<string>(
      WindowEvents.error,
      (e) => {
        stopAll();
        watch.onError?.(String(e.payload));
      },
      target,
    ),
  );
  try {
    await start();
  } catch (err) {
    stopAll();
    throw err;
  }
}

/** Creates a bare window (no web view). */
export function createWindow(options: WindowOptions, watch: CreationWatch = {}): Promise<void> {
  return watchCreation({ kind: 'Window', label: options.label }, watch, () =>
    invoke(pluginCommand('window', 'create'), { options }),
  );
}

/** Asks the window to close: fires close-requested, the page decides. */
export function closeWindow(label: string): Promise<void> {
  return invoke(pluginCommand('window', 'close'), { label });
}

export function destroyWindow(label: string): Promise<void> {
  return invoke(pluginCommand('window', 'destroy'), { label });
}

/** Destroys the window this page runs in. */
export function destroyCurrentWindow(): Promise<void> {
  const labels = currentLabels();
  if (!labels) return Promise.reject('No current window');
  return destroyWindow(labels.windowLabel);
}
