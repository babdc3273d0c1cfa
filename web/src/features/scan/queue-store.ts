// Where captured and uploaded images wait for recognition: IndexedDB, so that images queued
// when the program closes are sent at the next start, or memory when IndexedDB is missing or
// fails (the images are then lost at exit).

export interface UploadRecord {
  id: string;
  image: Blob;
  createdAt: number;
  source: "camera" | "upload";
}

export interface QueueStore {
  put(record: UploadRecord): Promise<void>;
  remove(ids: string[]): Promise<void>;
  /** Every stored record, oldest first. */
  all(): Promise<UploadRecord[]>;
}

const STORE = "queue";
const VERSION = 1;

export function memoryStore(): QueueStore {
  const records = new Map<string, UploadRecord>();
  return {
    async put(record) {
      records.set(record.id, record);
    },
    async remove(ids) {
      for (const id of ids) records.delete(id);
    },
    async all() {
      return [...records.values()].sort((a, b) => a.createdAt - b.createdAt);
    },
  };
}

interface StoredRecord {
  id: string;
  bytes: ArrayBuffer;
  type: string;
  createdAt: number;
  source: UploadRecord["source"];
}

const done = <T>(request: IDBRequest<T>) =>
  new Promise<T>((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });

function open(name: string): Promise<IDBDatabase> {
  const request = indexedDB.open(name, VERSION);
  request.onupgradeneeded = () => {
    if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE, { keyPath: "id" });
  };
  return done(request);
}

function indexedStore(db: IDBDatabase): QueueStore {
  const run = async <T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => IDBRequest<T>) => {
    const tx = db.transaction(STORE, mode);
    const result = await done(work(tx.objectStore(STORE)));
    await new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
    return result;
  };
  return {
    async put(record) {
      // Blobs are kept as their bytes and type: some engines cannot store a Blob itself.
      const stored: StoredRecord = {
        id: record.id,
        bytes: await record.image.arrayBuffer(),
        type: record.image.type,
        createdAt: record.createdAt,
        source: record.source,
      };
      await run("readwrite", (store) => store.put(stored));
    },
    async remove(ids) {
      const tx = db.transaction(STORE, "readwrite");
      for (const id of ids) tx.objectStore(STORE).delete(id);
      await new Promise<void>((resolve, reject) => {
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error);
      });
    },
    async all() {
      const rows = (await run("readonly", (store) => store.getAll())) as StoredRecord[];
      return rows
        .map((r) => ({
          id: r.id,
          image: new Blob([r.bytes], { type: r.type }),
          createdAt: r.createdAt,
          source: r.source,
        }))
        .sort((a, b) => a.createdAt - b.createdAt);
    },
  };
}

/**
 * The store of one screen's queue (`quorvel-bulk-scan`, `quorvel-price-check`). Any failure of
 * IndexedDB, now or later, moves the queue to memory for the rest of the session.
 */
export async function openQueueStore(name: string): Promise<QueueStore> {
  const memory = memoryStore();
  if (typeof indexedDB === "undefined") return memory;
  let db: IDBDatabase;
  try {
    db = await open(name);
  } catch {
    return memory;
  }
  let active = indexedStore(db);
  let failed = false;
  const guarded =
    <A extends unknown[], R>(call: (store: QueueStore, ...args: A) => Promise<R>) =>
    async (...args: A): Promise<R> => {
      if (!failed) {
        try {
          return await call(active, ...args);
        } catch {
          failed = true;
          // What was stored stays readable in memory for this session.
          try {
            for (const record of await indexedStore(db).all()) await memory.put(record);
          } catch {
            // nothing more to rescue
          }
          active = memory;
        }
      }
      return call(memory, ...args);
    };
  return {
    put: guarded((store, record: UploadRecord) => store.put(record)),
    remove: guarded((store, ids: string[]) => store.remove(ids)),
    all: guarded((store) => store.all()),
  };
}
