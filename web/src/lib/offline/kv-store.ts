// The page's key-value store for what must survive a restart of the program: the offline
// answer cache, the queue of collection changes and the chat outbox. IndexedDB holds the most
// and survives longest; local storage and then memory stand in when it cannot be used.
export type KeyValueStore = {
  get<T = unknown>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<void>;
};

const DB_NAME = "quorvel-chat";
const DB_VERSION = 1;
const OBJECT_STORE = "outbox";

type Backend = KeyValueStore & { name: "indexeddb" | "local" | "memory" };

function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error("indexedDB request failed"));
  });
}

function indexedDbBackend(factory: IDBFactory): Backend {
  // Opened once, lazily. A failed open is forgotten so that the next call tries again.
  let opening: Promise<IDBDatabase> | null = null;
  const open = () => {
    opening ??= new Promise<IDBDatabase>((resolve, reject) => {
      const request = factory.open(DB_NAME, DB_VERSION);
      request.onupgradeneeded = () => {
        if (!request.result.objectStoreNames.contains(OBJECT_STORE)) request.result.createObjectStore(OBJECT_STORE);
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error ?? new Error("indexedDB open failed"));
      request.onblocked = () => reject(new Error("indexedDB blocked"));
    }).catch((error: unknown) => {
      opening = null;
      throw error;
    });
    return opening;
  };
  const run = async <T>(mode: IDBTransactionMode, act: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> => {
    const db = await open();
    const transaction = db.transaction(OBJECT_STORE, mode);
    const result = requestResult(act(transaction.objectStore(OBJECT_STORE)));
    if (mode === "readonly") return result;
    // A write counts once its transaction has committed, not when the request succeeded.
    await new Promise<void>((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error ?? new Error("indexedDB write failed"));
      transaction.onabort = () => reject(transaction.error ?? new Error("indexedDB write aborted"));
    });
    return result;
  };
  return {
    name: "indexeddb",
    get: async <T>(key: string) => (await run("readonly", (s) => s.get(key))) as T | undefined,
    set: async (key, value) => void (await run("readwrite", (s) => s.put(value, key))),
    delete: async (key) => void (await run("readwrite", (s) => s.delete(key))),
  };
}

function localStorageBackend(storage: Storage): Backend {
  return {
    name: "local",
    async get<T>(key: string) {
      try {
        const text = storage.getItem(key);
        return text === null ? undefined : (JSON.parse(text) as T);
      } catch {
        return undefined;
      }
    },
    async set(key, value) {
      try {
        storage.setItem(key, JSON.stringify(value));
      } catch {
        // A full or disabled storage loses this write; readers treat it as absent.
      }
    },
    async delete(key) {
      try {
        storage.removeItem(key);
      } catch {
        // See set.
      }
    },
  };
}

function memoryBackend(): Backend {
  const values = new Map<string, unknown>();
  // Deep copies, so that a caller changing a value it stored or read changes nothing here.
  const copy = <T>(value: T): T => (value === undefined ? value : structuredClone(value));
  return {
    name: "memory",
    get: async <T>(key: string) => copy(values.get(key)) as T | undefined,
    set: async (key, value) => void values.set(key, copy(value)),
    delete: async (key) => void values.delete(key),
  };
}

export type StoreEnvironment = { indexedDB?: IDBFactory | null; localStorage?: Storage | null };

function pageEnvironment(): StoreEnvironment {
  const env: StoreEnvironment = {};
  try {
    env.indexedDB = typeof indexedDB === "undefined" ? null : indexedDB;
  } catch {
    env.indexedDB = null;
  }
  try {
    env.localStorage = typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    env.localStorage = null;
  }
  return env;
}

/**
 * The store over the best backend the page offers. The first operation that fails on
 * IndexedDB moves the store to the fallback for the rest of the page's life, and that
 * operation is carried out there.
 */
export function createKeyValueStore(env: StoreEnvironment = pageEnvironment()): KeyValueStore & {
  backend(): Backend["name"];
} {
  const fallback = env.localStorage ? localStorageBackend(env.localStorage) : memoryBackend();
  let backend: Backend = env.indexedDB ? indexedDbBackend(env.indexedDB) : fallback;
  const call = async <T>(act: (b: Backend) => Promise<T>): Promise<T> => {
    const used = backend;
    try {
      return await act(used);
    } catch (error) {
      if (used === fallback) throw error;
      backend = fallback;
      return act(fallback);
    }
  };
  return {
    backend: () => backend.name,
    get: <T>(key: string) => call((b) => b.get<T>(key)),
    set: (key, value) => call((b) => b.set(key, value)),
    delete: (key) => call((b) => b.delete(key)),
  };
}

let shared: KeyValueStore | null = null;

/** The one store of this page, shared by the offline cache, the queue and the chat outbox. */
export function pageStore(): KeyValueStore {
  shared ??= createKeyValueStore();
  return shared;
}
