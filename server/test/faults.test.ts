import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import SQLite from "better-sqlite3";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { api, signUp, type TestUser } from "./helpers";
import { seeded } from "./route-table";
import { type RunningServer, startServer } from "./server";

// Crashes a server of its own with SIGKILL while several clients write to it, then starts it
// again on the same data folder. Whatever the server acknowledged must have survived, the
// database must be whole, and replaying an acknowledged write must not apply it twice. The
// seed makes the moments of the crashes repeatable; the bench raises the number of cycles.
const CYCLES = Number(process.env.QUORVEL_FAULT_CYCLES || 3);
const SEED = Number(process.env.QUORVEL_FAULT_SEED || 1);
const CLIENTS = 4;
/** The crash comes at a seeded moment this long at most after the load starts. */
const LOAD_MS = 1_800;
/** A request still unanswered after this long counts as hung: a failure bound, not a speed goal. */
const HANG_MS = 8_000;

// Venusaur V of Champion's Path, printed holo only.
const CARD = "swsh3.5-1";

interface Write {
  path: string;
  key: string;
  body: Record<string, unknown>;
  status: number;
  // biome-ignore lint/suspicious/noExplicitAny: the answer as it came, compared whole on replay
  answer: any;
}

/** One client's lot of a cycle: the adjustments it sent and those the server acknowledged. */
interface Lot {
  id: string;
  sent: number;
  acked: number;
}

let server: RunningServer;
let user: TestUser;
const rng = seeded(SEED);
/** Every acknowledged add of every cycle, by the id of the copy it made. */
const addedCopies = new Map<string, Write>();
/** Quantities of lots no longer written to, as found after their cycle. */
const settled = new Map<string, number>();

// The crash is of the SQLite file, so the server runs on it even when the others do not. A
// catalogue of the one set written to keeps each start short.
const catalogDir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvel-faults-catalog-"));
const env = { QUORVEL_DATABASE_URL: "", QUORVEL_CATALOG_DIR: catalogDir };

beforeAll(async () => {
  const seedDir = path.resolve(import.meta.dirname, "../seed-data/catalog");
  const read = (file: string) => JSON.parse(fs.readFileSync(path.join(seedDir, file), "utf8"));
  const write = (file: string, value: unknown) => fs.writeFileSync(path.join(catalogDir, file), JSON.stringify(value));
  const set = CARD.slice(0, CARD.lastIndexOf("-"));
  write("series.json", read("series.json"));
  write(
    "sets.json",
    read("sets.json").filter((s: { id: string }) => s.id === set),
  );
  write(
    "cards-en.json",
    read("cards-en.json").filter((c: { setId: string }) => c.setId === set),
  );
  write("cards-ja.json", []);
  server = await startServer(env);
  user = await signUp({}, server.url);
});

afterAll(async () => {
  await server?.stop();
  if (server) fs.rmSync(server.dataDir, { recursive: true, force: true });
  fs.rmSync(catalogDir, { recursive: true, force: true });
});

/** A write the server may never answer: resolves with its answer, or null once the server is gone. */
async function send(base: string, path: string, key: string, body: Record<string, unknown>) {
  try {
    const res = await fetch(`${base}${path}`, {
      method: "POST",
      headers: { authorization: `Bearer ${user.token}`, "content-type": "application/json", "idempotency-key": key },
      body: JSON.stringify(body),
      signal: AbortSignal.timeout(HANG_MS),
    });
    const text = await res.text();
    return {
      status: res.status,
      body: text ? JSON.parse(text) : null,
      replayed: res.headers.get("idempotent-replayed"),
    };
  } catch (err) {
    if (err instanceof DOMException && err.name === "TimeoutError") throw new Error(`${path} hung`);
    return null;
  }
}

async function allCopies(): Promise<Map<string, number>> {
  const found = new Map<string, number>();
  let cursor: string | null = null;
  do {
    const query: string = `limit=100${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ""}`;
    const res = await api(`/v1/inventory/copies?${query}`, { token: user.token, base: server.url });
    expect(res.status).toBe(200);
    for (const copy of res.body.items) found.set(copy.id, copy.quantity);
    cursor = res.body.nextCursor;
  } while (cursor);
  return found;
}

describe("a server killed under write load", () => {
  for (let cycle = 0; cycle < CYCLES; cycle++) {
    it(`keeps every acknowledged write through crash ${cycle + 1} of ${CYCLES}`, async () => {
      const base = server.url;
      const acked: Write[] = [];
      const refused: string[] = [];
      const add = (key: string, body: Record<string, unknown>) => ({ path: "/v1/inventory/copies", key, body });

      // Each client adds a lot of its own, then adds more lots and raises its own by one, in turn.
      const lots: Lot[] = [];
      for (let c = 0; c < CLIENTS; c++) {
        const first = add(`k${cycle}-${c}-lot`, { itemId: CARD, variant: "holo", note: `lot ${cycle}/${c}` });
        const res = await send(base, first.path, first.key, first.body);
        expect(res?.status).toBe(201);
        const write = { ...first, status: 201, answer: res?.body };
        acked.push(write);
        addedCopies.set(res?.body.copy.id, write);
        lots.push({ id: res?.body.copy.id, sent: 0, acked: 0 });
      }

      let crashed = false;
      const client = async (c: number) => {
        for (let n = 0; !crashed; n++) {
          const lot = lots[c];
          const write =
            n % 2 === 0
              ? add(`k${cycle}-${c}-${n}`, { itemId: CARD, variant: "holo", quantity: 2, note: `${cycle}/${c}/${n}` })
              : { path: `/v1/inventory/copies/${lot.id}/adjust`, key: `k${cycle}-${c}-${n}`, body: { delta: 1 } };
          if (n % 2 === 1) lot.sent++;
          const res = await send(base, write.path, write.key, write.body);
          if (!res) return;
          if (res.status >= 300) {
            refused.push(`${write.path} ${res.status} ${JSON.stringify(res.body)}`);
            continue;
          }
          acked.push({ ...write, status: res.status, answer: res.body });
          if (n % 2 === 1) lot.acked++;
          else addedCopies.set(res.body.copy.id, acked[acked.length - 1]);
        }
      };
      const clients = Array.from({ length: CLIENTS }, (_, c) => client(c));
      await new Promise((resolve) => setTimeout(resolve, 100 + rng() * (LOAD_MS - 100)));
      crashed = true;
      await server.crash();
      await Promise.all(clients);
      expect(refused).toEqual([]);

      // The file as the crash left it, before the restarted server recovers anything.
      const file = new SQLite(path.join(server.dataDir, "quorvel.sqlite"), { readonly: true });
      try {
        expect(file.pragma("integrity_check", { simple: true })).toBe("ok");
      } finally {
        file.close();
      }

      server = await startServer(env, server.dataDir);
      const before = await allCopies();
      for (const id of addedCopies.keys()) expect(before.has(id), `acknowledged copy ${id}`).toBe(true);
      for (const [id, quantity] of settled) expect(before.get(id), `untouched lot ${id}`).toBe(quantity);
      for (const lot of lots) {
        // An adjustment sent but cut off by the crash may or may not have landed.
        const quantity = before.get(lot.id) ?? 0;
        expect(quantity).toBeGreaterThanOrEqual(1 + lot.acked);
        expect(quantity).toBeLessThanOrEqual(1 + lot.sent);
        settled.set(lot.id, quantity);
      }

      // The restarted server answers a replay with the first answer and changes nothing.
      for (const write of acked) {
        const res = await send(server.url, write.path, write.key, write.body);
        expect(res, `${write.path} ${write.key}`).toMatchObject({ status: write.status, replayed: "true" });
        expect(res?.body).toEqual(write.answer);
      }
      expect(await allCopies()).toEqual(before);
      expect(acked.length).toBeGreaterThan(CLIENTS);
    }, 60_000);
  }
});
