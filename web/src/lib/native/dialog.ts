import { invoke, pluginCommand } from './transport';

export type DialogKind = 'info' | 'warning' | 'error';

export interface MessageOptions {
  title?: string;
  kind?: DialogKind;
  okLabel?: string;
}

export interface ConfirmOptions extends MessageOptions {
  cancelLabel?: string;
  /** The button Enter presses; 'cancel' where OK goes on with something risky or destructive. */
  defaultButton?: 'ok' | 'cancel';
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

const cmd = (name: string) => pluginCommand('dialog', name);

/** Shows a message with one button. */
export function message(text: string, options: MessageOptions = {}): Promise<void> {
  return invoke(cmd('message'), { message: text, ...options });
}

/** Asks a question; true for the OK (yes) answer. */
export function ask(text: string, options: ConfirmOptions = {}): Promise<boolean> {
  return invoke<boolean>(cmd('ask'), { message: text, ...options });
}

/** Asks for a confirmation; true for OK. */
export function confirm(text: string, options: ConfirmOptions = {}): Promise<boolean> {
  return invoke<boolean>(cmd('confirm'), { message: text, ...options });
}

export function openFile(options: {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: FileFilter[];
}): Promise<string | string[] | null> {
  return invoke(cmd('open'), { options });
}

export function saveFile(options: {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}): Promise<string | null> {
  return invoke(cmd('save'), { options });
}
