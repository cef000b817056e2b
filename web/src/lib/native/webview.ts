import { invoke, pluginCommand } from './transport';
import { watchCreation, type CreationWatch, type WindowOptions } from './window';

export interface WebviewOptions {
  label: string;
  /** Relative to the local origin ("/cashier/...") or absolute on it. */
  url: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export type WebviewWindowOptions = WindowOptions & { url: string };

/** Adds a web view to an existing window. */
export function createWebview(
  windowLabel: string,
  options: WebviewOptions,
  watch: CreationWatch = {},
): Promise<void> {
  return watchCreation({ kind: 'Webview', label: options.label }, watch, () =>
    invoke(pluginCommand('webview', 'create_webview'), { windowLabel, options }),
  );
}

/** Creates a window with one web view in a single step. */
export function createWebviewWindow(
  options: WebviewWindowOptions,
  watch: CreationWatch = {},
): Promise<void> {
  return watchCreation({ kind: 'Window', label: options.label }, watch, () =>
    invoke(pluginCommand('webview', 'create_webview_window'), { options }),
  );
}
