import { invoke, pluginCommand } from './transport';

// The framework's key-value store: one JSON file in the application data folder, addressed by
// its file name. A loaded store is a resource id on the native side.

export interface StoreOptions {
  /** Write shortly after each change; the framework's default is true. */
  autoSave?: boolean;
}

export interface Store {
  readonly path: string;
  readonly rid: number;
  get<T = unknown>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  has(key: string): Promise<boolean>;
  delete(key: string): Promise<boolean>;
  clear(): Promise<void>;
  reset(): Promise<void>;
  keys(): Promise<string[]>;
  values<T = unknown>(): Promise<T[]>;
  entries<T = unknown>(): Promise<[string, T][]>;
  length(): Promise<number>;
  reload(): Promise<void>;
  save(): Promise<void>;
}

const cmd = (name: string) => pluginCommand('store', name);

function storeOf(path: string, rid: number): Store {
  return {
    path,
    rid,
    async get<T>(key: string) {
      const [value, exists] = await invoke<[T, boolean]>(cmd('get'), { rid, key });
      return exists ? value : undefined;
    },
    set: (key, value) => invoke(cmd('set'), { rid, key, value }),
    has: (key) => invoke<boolean>(cmd('has'), { rid, key }),
    delete: (key) => invoke<boolean>(cmd('delete'), { rid, key }),
    clear: () => invoke(cmd('clear'), { rid }),
    reset: () => invoke(cmd('reset'), { rid }),
    keys: () => invoke<string[]>(cmd('keys'), { rid }),
    values: <T>() => invoke<T[]>(cmd('values'), { rid }),
    entries: <T>() => invoke<[string, T][]>(cmd('entries'), { rid }),
    length: () => invoke<number>(cmd('length'), { rid }),
    reload: () => invoke(cmd('reload'), { rid }),
    save: () => invoke(cmd('save'), { rid }),
  };
}

/** Opens (or reuses) the store kept in the file `path`. */
export async function loadStore(path: string, options: StoreOptions = {}): Promise<Store> {
  const rid = await invoke<number>(cmd('load'), { path, options });
  return storeOf(path, rid);
}

/** The already loaded store of `path`, or null. */
export async function getStore(path: string): Promise<Store | null> {
  const rid = await invoke<number | null>(cmd('get_store'), { path });
  return rid === null || rid === undefined ? null : storeOf(path, rid);
}
