import { describe, expect, it, vi } from "vitest";
import { ApiError } from "@/lib/api/client";
import { ownedFilter, prefillLines, selectedCopyIds, type Copy, type OwnedCard } from "./api";
import { editTarget } from "./bundle-load";
import { bodyOf, checkOffer, emptyDraft, serverErrors, type OfferDraft } from "./offer-form-model";

describe("the address of My cards as a server filter", () => {
  it.each([
    [
      { q: "  pika ", set: "base1" },
      { q: "pika", set: "base1" },
    ],
    // Values the server would refuse are dropped, so that an old link still lists cards.
    [{ condition: "MINT", lang: "xx", grader: "ABC" }, {}],
    [
      { condition: "LP", lang: "ja", grader: "PSA" },
      { condition: "LP", lang: "ja", grader: "PSA" },
    ],
    [
      { graded: "1", trade: "no" },
      { graded: "true", trade: "false" },
    ],
    [{ graded: "maybe", trade: "" }, {}],
    // A grader means graded copies; "not graded" beside it could never match anything.
    [{ graded: "false", grader: "CGC" }, { grader: "CGC" }],
    // Filters the server does not know stay in the address but are not sent.
    [{ gmin: 8, acq: "pull", sort: "name", view: "list" }, {}],
  ])("%j → %j", (search, filter) => {
    expect(ownedFilter(search)).toEqual(filter);
  });
});

describe("copy ids of a selection", () => {
  it("asks once for all matching copies, or once per picked card, without repeats", async () => {
    const select = vi.fn(async (f: { item?: string }) =>
      f.item === "a" ? ["1", "2"] : f.item === "b" ? ["2", "3"] : ["1", "2", "3", "4"],
    );
    expect(await selectedCopyIds({ trade: "true" }, { all: true, items: new Set(["a"]) }, select)).toEqual([
      "1",
      "2",
      "3",
      "4",
    ]);
    expect(select).toHaveBeenLastCalledWith({ trade: "true" });
    select.mockClear();
    expect(await selectedCopyIds({ trade: "true" }, { all: false, items: new Set(["a", "b"]) }, select)).toEqual([
      "1",
      "2",
      "3",
    ]);
    expect(select.mock.calls).toEqual([[{ trade: "true", item: "a" }], [{ trade: "true", item: "b" }]]);
  });
});

const good: OfferDraft = { ...emptyDraft("PHP", "Pikachu"), amount: "450" };
const line = [{ copyId: "c1", quantity: 1 }];

describe("the offer form", () => {
  it("accepts a complete offer and reads a decimal comma", () => {
    const checked = checkOffer("single", { ...good, amount: "12,5", paymentTags: ["gcash"] }, line);
    expect(checked.errors).toBeNull();
    expect(checked.body).toMatchObject({
      amount: 12.5,
      currency: "PHP",
      delivery: "both",
      shippingPaidBy: "buyer",
      lines: line,
    });
  });

  it.each<[string, Partial<OfferDraft>, Array<{ copyId: string; quantity: number }>, string[]]>([
    ["empty title and no price", { title: "  ", amount: "" }, line, ["title", "amount"]],
    ["a fraction of a cent", { amount: "1.005" }, line, ["amount"]],
    ["a price that is not a number", { amount: "12abc" }, line, ["amount"]],
    [
      "zero and too long texts",
      { amount: "0", description: "x".repeat(1001), meetupSpots: "x".repeat(301), cityCode: "1234567890123" },
      line,
      ["amount", "description", "meetupSpots", "cityCode"],
    ],
    ["no copies", {}, [], ["lines"]],
    ["a line of 101 copies", {}, [{ copyId: "c1", quantity: 101 }], ["lines.0"]],
    [
      "a single offer of two lots",
      {},
      [
        { copyId: "c1", quantity: 1 },
        { copyId: "c2", quantity: 1 },
      ],
      ["lines"],
    ],
  ])("refuses %s on the right fields", (_name, change, lines, fields) => {
    const checked = checkOffer("single", { ...good, ...change }, lines);
    expect(Object.keys(checked.errors ?? {}).sort()).toEqual([...fields].sort());
  });

  it("refuses the same copy twice in a bundle", () => {
    const checked = checkOffer("bundle", good, [
      { copyId: "c1", quantity: 1 },
      { copyId: "c1", quantity: 2 },
    ]);
    expect(Object.keys(checked.errors ?? {})).toEqual(["lines"]);
  });

  it("sends who pays shipping only when the cards travel, and meetup spots only when they meet", () => {
    const meetup = bodyOf({ ...good, delivery: "meetup", meetupSpots: "SM North" }, line);
    expect(meetup).not.toHaveProperty("shippingPaidBy");
    expect(meetup.meetupSpots).toBe("SM North");
    expect(bodyOf({ ...good, delivery: "shipping", meetupSpots: "SM North" }, line)).toMatchObject({
      shippingPaidBy: "buyer",
      meetupSpots: "",
    });
  });

  it("puts a refused request's issues on their fields, a line's on its line", () => {
    const error = new ApiError("no", "validation_failed", 400, {
      issues: [
        { path: "lines.1.quantity", code: "not_enough_copies", message: "only 2 available", available: 2 },
        { path: "amount", code: "too_big", message: "too big" },
      ],
    });
    const errors = serverErrors(error)!;
    expect(Object.keys(errors).sort()).toEqual(["amount", "lines.1"]);
    expect(errors["lines.1"]).toContain("2");
    expect(serverErrors(new ApiError("no", "conflict", 409))).toBeNull();
  });
});

describe("who may open a bundle's edit page", () => {
  const bundle = { id: "b1", kind: "bundle", status: "active", seller: { id: "u1" } };
  it.each([
    ["the seller", bundle, "u1", null],
    ["another user", bundle, "u2", "/board/bundles/$bundleId"],
    ["a signed-out reader", bundle, null, "/board/bundles/$bundleId"],
    ["the seller of a closed bundle", { ...bundle, status: "closed" }, "u1", "/board/bundles/$bundleId"],
    ["the seller of a single offer", { ...bundle, kind: "single" }, "u1", "/board/offers/$offerId"],
  ])("%s", (_who, offer, viewer, to) => {
    expect(editTarget(offer, viewer)?.to ?? null).toBe(to);
  });
});

describe("a bundle started from picked cards", () => {
  const card = (id: string) => ({ item: { id } }) as OwnedCard;
  const copy = (id: string, quantity: number, reservedQuantity = 0) => ({ id, quantity, reservedQuantity }) as Copy;
  it("takes every free copy of each lot, skips lots promised in full, and stops at 100 lines", () => {
    const lines = prefillLines([
      { card: card("a"), copies: [copy("1", 3, 1), copy("2", 2, 2), copy("3", 250)] },
      { card: card("b"), copies: Array.from({ length: 120 }, (_, i) => copy(`b${i}`, 1)) },
    ]);
    expect(lines.slice(0, 2).map((l) => [l.copy.id, l.quantity])).toEqual([
      ["1", 2],
      ["3", 100],
    ]);
    expect(lines).toHaveLength(100);
  });
});
