// A recording stand-in for the native side of the bridge, used by the unit tests and, through a
// binding, by the page tests. It keeps stores in memory, answers dialogs from a queue the test
// fills, remembers shortcut and event handler channels so a test can fire them, and logs every call.

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface Listener {
  event: string;
  target: { kind: string; label?: string };
  handler: number;
  eventId: number;
}

export type Deliver = (channel: number, payload: unknown) => void | Promise<void>;

export interface NativeDouble {
  calls: RecordedCall[];
  /** Store contents as the page sees them, by file name. */
  stores: Map<string, Map<string, unknown>>;
  /** Store contents as last written to the file (save), by file name. */
  files: Map<string, Record<string, unknown>>;
  storeOptions: Map<string, unknown>;
  /** Answers for ask/confirm, taken in order; an empty queue answers false. */
  dialogAnswers: boolean[];
  /** shortcut -> handler channel */
  shortcuts: Map<string, number>;
  listeners: Listener[];
  windows: Set<string>;
  webviews: Map<string, { windowLabel: string; url: string }>;
  /** Commands whose next call is rejected with the given text. */
  failNext: Map<string, string>;
  /** Replies for application commands (names without "plugin:"). */
  commands: Map<string, (args: Record<string, unknown>) => unknown>;
  handle(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Fires a shortcut event as the framework does. */
  press(shortcut: string, state?: 'Pressed' | 'Released'): Promise<void>;
  emit(event: string, payload: unknown, label?: string): Promise<void>;
  callsOf(cmd: string): RecordedCall[];
}

export function createNativeDouble(deliver: Deliver): NativeDouble {
  const d: NativeDouble = {
    calls: [],
    stores: new Map(),
    files: new Map(),
    storeOptions: new Map(),
    dialogAnswers: [],
    shortcuts: new Map(),
    listeners: [],
    windows: new Set(['main']),
    webviews: new Map(),
    failNext: new Map(),
    commands: new Map(),
    handle,
    press,
    emit,
    callsOf: (cmd) => d.calls.filter((c) => c.cmd === cmd),
  };
  const rids = new Map<number, string>();
  let nextRid = 1;
  let nextEventId = 1;
  let nextShortcutId = 1;

  function storeOf(args: Record<string, unknown>): Map<string, unknown> {
    const path = rids.get(Number(args.rid));
    if (path === undefined) throw `resource id ${String(args.rid)} is invalid`;
    return d.stores.get(path)!;
  }

  async function emit(event: string, payload: unknown, label?: string): Promise<void> {
    const matching = d.listeners.filter(
      (l) =>
        l.event === event &&
        (l.target.kind === 'Any' || label === undefined || l.target.label === label),
    );
    for (const l of matching) await deliver(l.handler, { event, id: l.eventId, payload });
  }

  async function press(shortcut: string, state: 'Pressed' | 'Released' = 'Pressed') {
    const channel = d.shortcuts.get(shortcut);
    if (channel === undefined) throw new Error(`${shortcut} is not registered`);
    await deliver(channel, { shortcut, id: nextShortcutId++, state });
  }

  function later(fn: () => Promise<void>): void {
    setTimeout(() => void fn().catch(() => {}), 0);
  }

  async function handle(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    d.calls.push({ cmd, args: structuredClone(args) });
    const failure = d.failNext.get(cmd);
    if (failure !== undefined) {
      d.failNext.delete(cmd);
      throw failure;
    }
    if (!cmd.startsWith('plugin:')) {
      const reply = d.commands.get(cmd);
      if (!reply) throw `Command ${cmd} not found`;
      return reply(args);
    }
    const opts = (args.options ?? {}) as Record<string, unknown>;
    switch (cmd) {
      case 'plugin:store|load': {
        const path = String(args.path);
        if (!d.stores.has(path))
          d.stores.set(path, new Map(Object.entries(d.files.get(path) ?? {})));
        d.storeOptions.set(path, args.options);
        for (const [rid, p] of rids) if (p === path) return rid;
        const rid = nextRid++;
        rids.set(rid, path);
        return rid;
      }
      case 'plugin:store|get_store': {
        for (const [rid, p] of rids) if (p === args.path) return rid;
        return null;
      }
      case 'plugin:store|get': {
        const s = storeOf(args);
        const key = String(args.key);
        return [s.has(key) ? s.get(key) : null, s.has(key)];
      }
      case 'plugin:store|set':
        storeOf(args).set(String(args.key), structuredClone(args.value));
        return null;
      case 'plugin:store|has':
        return storeOf(args).has(String(args.key));
      case 'plugin:store|delete':
        return storeOf(args).delete(String(args.key));
      case 'plugin:store|clear':
      case 'plugin:store|reset':
        storeOf(args).clear();
        return null;
      case 'plugin:store|keys':
        return [...storeOf(args).keys()];
      case 'plugin:store|values':
        return [...storeOf(args).values()];
      case 'plugin:store|entries':
        return [...storeOf(args).entries()];
      case 'plugin:store|length':
        return storeOf(args).size;
      case 'plugin:store|reload': {
        const path = rids.get(Number(args.rid))!;
        storeOf(args);
        d.stores.set(path, new Map(Object.entries(d.files.get(path) ?? {})));
        return null;
      }
      case 'plugin:store|save': {
        const path = rids.get(Number(args.rid))!;
        d.files.set(path, structuredClone(Object.fromEntries(storeOf(args))));
        return null;
      }
      case 'plugin:dialog|message':
        return null;
      case 'plugin:dialog|ask':
      case 'plugin:dialog|confirm':
        return d.dialogAnswers.shift() ?? false;
      case 'plugin:global-shortcut|register': {
        const list = args.shortcuts as string[];
        for (const s of list) if (d.shortcuts.has(s)) throw `Shortcut ${s} is already registered`;
        for (const s of list) d.shortcuts.set(s, Number(args.handler));
        return null;
      }
      case 'plugin:global-shortcut|unregister':
        for (const s of args.shortcuts as string[]) d.shortcuts.delete(s);
        return null;
      case 'plugin:global-shortcut|unregister_all':
        d.shortcuts.clear();
        return null;
      case 'plugin:global-shortcut|is_registered':
        return d.shortcuts.has(String(args.shortcut));
      case 'plugin:event|listen': {
        const eventId = nextEventId++;
        d.listeners.push({
          event: String(args.event),
          target: args.target as Listener['target'],
          handler: Number(args.handler),
          eventId,
        });
        return eventId;
      }
      case 'plugin:event|unlisten':
        d.listeners = d.listeners.filter((l) => l.eventId !== Number(args.eventId));
        return null;
      case 'plugin:event|emit':
        later(() => emit(String(args.event), args.payload));
        return null;
      case 'plugin:event|emit_to':
        later(() =>
          emit(String(args.event), args.payload, (args.target as { label?: string }).label),
        );
        return null;
      case 'plugin:window|create': {
        const label = String(opts.label);
        if (d.windows.has(label)) throw `a window with label \`${label}\` already exists`;
        d.windows.add(label);
        later(() => emit('morvenline://created', null, label));
        return null;
      }
      case 'plugin:webview|create_webview':
      case 'plugin:webview|create_webview_window': {
        const label = String(opts.label);
        if (d.webviews.has(label)) throw `a webview with label \`${label}\` already exists`;
        const windowLabel = cmd.endsWith('window') ? label : String(args.windowLabel);
        if (!d.windows.has(windowLabel) && !cmd.endsWith('window'))
          throw `window not found: ${windowLabel}`;
        d.windows.add(windowLabel);
        d.webviews.set(label, { windowLabel, url: String(opts.url) });
        later(() => emit('morvenline://created', null, label));
        return null;
      }
      case 'plugin:window|close':
        later(() => emit('morvenline://close-requested', null, String(args.label)));
        return null;
      case 'plugin:window|destroy':
        d.windows.delete(String(args.label));
        later(() => emit('morvenline://destroyed', null, String(args.label)));
        return null;
      case 'plugin:app|name':
        return 'Morvenline';
      case 'plugin:app|version':
        return '1.0.1';
      case 'plugin:app|identifier':
        return 'com.morvenline.pc';
      default:
        throw `Command ${cmd.slice(cmd.indexOf('|') + 1)} not found`;
    }
  }

  return d;
}
