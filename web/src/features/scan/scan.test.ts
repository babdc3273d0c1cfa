import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScanResult } from "@quorvel/domain";
import { CaptureJudge, distance, guideToVideo, THUMB_H, THUMB_W } from "./capture";
import { memoryStore, type UploadRecord } from "./queue-store";
import { type SendAnswer, UploadQueue } from "./queue";
import { applyResult, splitTotal, totals, waitingItem } from "./tray";

const record = (n: number): UploadRecord => ({
  id: `r${n}`,
  image: new Blob([String(n)], { type: "image/jpeg" }),
  createdAt: n,
  source: "upload",
});
const ok = (cardKey: string, itemId: string, match: "confident" | "card" | "weak" = "confident"): ScanResult => ({
  status: "ok",
  match,
  pick: { cardKey, itemId },
  candidates: [{ cardKey, itemId }],
  results: [
    {
      cardKey,
      name: "Card",
      number: "1",
      setId: "s",
      setName: "Set",
      printings: [
        {
          itemId,
          language: "en",
          variants: ["normal"],
          price: { usd: 1.25, source: "t", basis: "m", flags: { estimatedFromCardmarket: false, allLanguages: false } },
        },
      ],
    },
  ],
});

describe("upload queue", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("sends ten images as 4, 4 and 2, two seconds apart at least", async () => {
    const sends: Array<{ at: number; size: number }> = [];
    const queue = new UploadQueue({
      store: memoryStore(),
      send: async (records) => {
        sends.push({ at: Date.now(), size: records.length });
        return { ok: true, items: records.map(() => ({ status: "none", quadFound: true }) as ScanResult) };
      },
      onResults: () => {},
    });
    const start = Date.now();
    for (let i = 0; i < 10; i++) await queue.add(record(i));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(sends.map((s) => s.size)).toEqual([4, 4, 2]);
    expect(sends[1]!.at - sends[0]!.at).toBeGreaterThanOrEqual(2_000);
    expect(sends[2]!.at - sends[1]!.at).toBeGreaterThanOrEqual(2_000);
    expect(sends[0]!.at - start).toBeLessThan(100);
    expect(queue.size).toBe(0);
  });

  it("retries after a pause on 503 and turns a refused batch into errors", async () => {
    const answers: SendAnswer[] = [
      { ok: false, status: 503 },
      { ok: false, status: null },
      { ok: false, status: 400 },
    ];
    const states: string[] = [];
    const results: ScanResult[] = [];
    const store = memoryStore();
    const queue = new UploadQueue({
      store,
      send: async () => answers.shift()!,
      onResults: (_, r) => results.push(...r),
      onState: (s) => states.push(s),
    });
    await queue.add(record(1));
    await vi.advanceTimersByTimeAsync(4_000);
    expect(results).toEqual([]);
    expect(states).toContain("unavailable");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(results).toEqual([{ status: "error", reason: "invalid_image" }]);
    expect(await store.all()).toEqual([]);
  });

  it("sends what an earlier session left in the store", async () => {
    const store = memoryStore();
    await store.put(record(2));
    await store.put(record(1));
    const sent: string[] = [];
    const queue = new UploadQueue({
      store,
      send: async (records) => {
        sent.push(...records.map((r) => r.id));
        return { ok: true, items: [] };
      },
      onResults: () => {},
    });
    expect((await queue.restore()).map((r) => r.id)).toEqual(["r1", "r2"]);
    await vi.advanceTimersByTimeAsync(100);
    expect(sent).toEqual(["r1", "r2"]);
  });
});

describe("tray", () => {
  it("merges repeats of a card and keeps arrival order", () => {
    let items = [0, 1, 2, 3].map((i) => waitingItem(`i${i}`, "", i, "NM", null));
    items = applyResult(items, "i0", ok("s/1", "a"), false);
    items = applyResult(items, "i1", ok("s/1", "a"), false);
    items = applyResult(items, "i2", ok("s/2", "b", "card"), false);
    items = applyResult(items, "i3", ok("s/3", "c", "weak"), false);
    expect(items.map((i) => [i.id, i.status, i.quantity])).toEqual([
      ["i0", "ready", 2],
      ["i2", "check", 1],
      ["i3", "unmatched", 1],
    ]);
    expect(totals(items)).toEqual({ cards: 3, unchecked: 1, waiting: 0, unmatched: 1, value: 3.75 });
  });

  it("drops unmatched live captures but keeps a used-up quota", () => {
    const items = [waitingItem("a", "", 0, "NM", null), waitingItem("b", "", 1, "NM", null)];
    const after = applyResult(
      applyResult(items, "a", { status: "none", quadFound: false }, true),
      "b",
      { status: "limited" },
      true,
    );
    expect(after.map((i) => [i.id, i.status])).toEqual([["b", "limited"]]);
  });

  it.each([
    [100, 3, "USD", [33.34, 33.33, 33.33]],
    [100, 3, "JPY", [34, 33, 33]],
    [0.05, 2, "EUR", [0.03, 0.02]],
  ])("splits %d over %d copies in %s", (total, copies, currency, expected) => {
    expect(splitTotal(total, copies, currency)).toEqual(expected);
  });
});

describe("live capture", () => {
  const card = () => Uint8Array.from({ length: THUMB_W * THUMB_H }, (_, i) => (i * 37) % 200);
  const blank = () => new Uint8Array(THUMB_W * THUMB_H).fill(120);

  it("sends a card held still once, and again only after it was taken away for 2 s", () => {
    const judge = new CaptureJudge();
    const decisions = [card(), card(), card(), card(), card()].map((t) => judge.decide(t));
    expect(decisions.filter((d) => d === "send")).toHaveLength(1);
    expect(judge.result(card(), "s/1", 0)).toBe("new");
    // Taken away (the table shows), then shown again.
    for (const t of [blank(), blank(), blank()]) judge.decide(t);
    const again = [card(), card(), card()].map((t) => judge.decide(t));
    expect(again).toContain("send");
    expect(judge.result(card(), "s/1", 1_000)).toBe("duplicate");
    expect(judge.result(card(), "s/1", 2_500)).toBe("new");
  });

  it("never sends a blank table or a background that gave no card", () => {
    const judge = new CaptureJudge();
    expect([blank(), blank(), blank(), blank()].map((t) => judge.decide(t))).not.toContain("send");
    const table = () => Uint8Array.from({ length: THUMB_W * THUMB_H }, (_, i) => (i % 7) * 30);
    const first = [table(), table(), table()].map((t) => judge.decide(t));
    expect(first).toContain("send");
    judge.result(table(), null, 0);
    expect([table(), table(), table(), table()].map((t) => judge.decide(t))).not.toContain("send");
  });

  it("ignores brightness and maps the guide frame onto the video", () => {
    const a = card();
    expect(
      distance(
        a,
        a.map((v) => v + 30),
      ),
    ).toBe(0);
    // A 1920×1080 video covering a 960×720 box: scale 2/3, 160 px hidden left and right.
    expect(
      guideToVideo(
        { left: 330, top: 110, width: 300, height: 500 },
        { width: 960, height: 720 },
        { width: 1920, height: 1080 },
        0,
      ),
    ).toEqual({
      x: 735,
      y: 165,
      width: 450,
      height: 750,
    });
  });
});
