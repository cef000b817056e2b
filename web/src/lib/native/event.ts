import { closeChannel, invoke, openChannel, pluginCommand } from './transport';

export type EventTarget =
  { kind: 'Any' } | { kind: 'Window'; label: string } | { kind: 'Webview'; label: string };

export interface MorvenlineEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<void>;

/** Events the framework emits about windows and web views. */
export const WindowEvents = {
  created: 'morvenline://created',
  error: 'morvenline://error',
  closeRequested: 'morvenline://close-requested',
  destroyed: 'morvenline://destroyed',
} as const;

/** Listens for an event; the returned function stops listening and closes the channel. */
export async function listen<T>(
  event: string,
  handler: (event: MorvenlineEvent<T>) => void,
  target: EventTarget = { kind: 'Any' },
): Promise<UnlistenFn> {
  const channel = openChannel<MorvenlineEvent<T>>(handler);
  let eventId: number;
  try {
    eventId = await invoke<number>(pluginCommand('event', 'listen'), {
      event,
      target,
      handler: channel,
    });
  } catch (err) {
    closeChannel(channel);
    throw err;
  }
  let done = false;
  return async () => {
    if (done) return;
    done = true;
    closeChannel(channel);
    await invoke(pluginCommand('event', 'unlisten'), { event, eventId });
  };
}

/** Listens for the first delivery of an event only. */
export async function once<T>(
  event: string,
  handler: (event: MorvenlineEvent<T>) => void,
  target: EventTarget = { kind: 'Any' },
): Promise<UnlistenFn> {
  let unlisten: UnlistenFn | null = null;
  let fired = false;
  unlisten = await listen<T>(
    event,
    (e) => {
      if (fired) return;
      fired = true;
      handler(e);
      void unlisten?.().catch(() => {});
    },
    target,
  );
  return unlisten;
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke(pluginCommand('event', 'emit'), { event, payload });
}

export function emitTo(target: EventTarget, event: string, payload?: unknown): Promise<void> {
  return invoke(pluginCommand('event', 'emit_to'), { target, event, payload });
}
