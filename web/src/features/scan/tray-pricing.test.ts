import { describe, expect, it, vi } from "vitest";
import type { TrayItem } from "./tray";
import { type Acquisition, type Pricing, sessionPurchase } from "./tray-pricing";
import { reachableTarget, type TargetGroup } from "./scan-target";

vi.mock("@/features/binders/api", () => ({ bindersQueryOptions: {} }));

const item = (id: string, quantity: number): TrayItem => ({
  id,
  status: "ready",
  photo: "",
  pick: { cardKey: `k-${id}`, itemId: `item-${id}` },
  candidates: [],
  results: [],
  match: "confident",
  condition: "NM",
  language: null,
  quantity,
  seq: 0,
});
const tray = [item("a", 2), item("b", 1)];
const pricing = (p: Partial<Pricing>): Pricing => ({ mode: "none", currency: "USD", total: "", each: {}, ...p });
const bought: Acquisition = { kind: "pull", acquiredAt: "", seller: "" };

describe("pricing a tray", () => {
  it.each([
    [
      "a total split over every copy, uneven shares as one price per copy",
      pricing({ mode: "total", total: "100,00" }),
      [
        { prices: [33.34, 33.33].map((amount) => ({ amount, currency: "USD" })) },
        { unitCost: { amount: 33.33, currency: "USD" } },
      ],
    ],
    [
      "a total in a currency without decimals",
      pricing({ mode: "total", total: "100", currency: "JPY" }),
      [
        { prices: [34, 33].map((amount) => ({ amount, currency: "JPY" })) },
        { unitCost: { amount: 33, currency: "JPY" } },
      ],
    ],
    [
      "a cost per card, an empty one meaning none",
      pricing({ mode: "each", each: { a: "2,5", b: " " } }),
      [{ unitCost: { amount: 2.5, currency: "USD" } }, {}],
    ],
  ])("sends %s", (_case, p, costs) => {
    const answer = sessionPurchase(tray, p, bought);
    if (!answer.ok) throw new Error(JSON.stringify(answer.problem));
    expect(answer.items).toEqual([
      { itemId: "item-a", quantity: 2, condition: "NM", ...costs[0] },
      { itemId: "item-b", quantity: 1, condition: "NM", ...costs[1] },
    ]);
    expect(answer.fields.acquisitionType).toBe("purchase");
  });

  it.each([
    ["a total with too many decimals", pricing({ mode: "total", total: "10.005" }), bought, { field: "total" }],
    [
      "decimals in yen",
      pricing({ mode: "each", currency: "JPY", each: { b: "1.5" } }),
      bought,
      { field: "each", itemId: "b" },
    ],
    ["a cost that is no number", pricing({ mode: "each", each: { a: "ten" } }), bought, { field: "each", itemId: "a" }],
    ["a date in the future", pricing({}), { ...bought, acquiredAt: "2999-01-01" }, { field: "acquiredAt" }],
  ])("refuses %s", (_case, p, acquisition, problem) => {
    expect(sessionPurchase(tray, p, acquisition)).toEqual({ ok: false, problem });
  });

  it("keeps the chosen acquisition without a cost, and makes a named seller a purchase", () => {
    const free = sessionPurchase(tray, pricing({}), bought);
    expect(free.ok && free.fields).toEqual({ acquisitionType: "pull" });
    const sold = sessionPurchase(tray, pricing({}), { ...bought, seller: " Ana ", acquiredAt: "2024-05-01" });
    expect(sold.ok && sold.fields).toEqual({ acquisitionType: "purchase", seller: "Ana", acquiredAt: "2024-05-01" });
  });
});

describe("scan target", () => {
  const binders = (loaded: boolean, ids: string[]): TargetGroup => ({
    kind: "binder",
    label: "Binders",
    loaded,
    choices: ids.map((binderId) => ({ target: { type: "binder", binderId }, label: binderId })),
  });
  it.each([
    ["a binder that exists", { type: "binder", binderId: "b1" }, [binders(true, ["b1"])], "binder"],
    ["a binder deleted since", { type: "binder", binderId: "gone" }, [binders(true, ["b1"])], "bulk"],
    ["a binder while binders load", { type: "binder", binderId: "gone" }, [binders(false, [])], "binder"],
    ["a collection no source offers", { type: "collection", collectionId: "c1" }, [binders(true, [])], "bulk"],
  ] as const)("keeps %s as it is, or falls back to the bulk", (_case, target, groups, type) => {
    expect(reachableTarget(target, [...groups]).type).toBe(type);
  });
});
