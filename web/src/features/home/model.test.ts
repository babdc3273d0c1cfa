import { describe, expect, it } from "vitest";
import { BADGES } from "@quorvel/domain";
import type { EarnedBadge } from "./api";
import { badgeCatalogue, completionPercent, notificationAddress, notificationTarget } from "./model";

describe("notificationAddress", () => {
  it.each([
    ["an address inside the client", { path: "/board/offers/o1?fb=1" }, "/board/offers/o1?fb=1"],
    ["a conversation", { conversationId: "c 1" }, "/messages/c%201"],
    ["a bundle before its offer id", { bundleId: "b1", offerId: "b1" }, "/board/bundles/b1"],
    ["an offer", { offerId: "o1" }, "/board/offers/o1"],
    ["a set", { setId: "sv03.5" }, "/sets/sv03.5"],
    ["an item", { itemId: "base1-58" }, "/items/base1-58"],
    ["a profile", { username: "ash" }, "/u/ash"],
    ["nothing", { message: "Welcome to Quorvel!" }, null],
    ["another site", { path: "https://evil.example/x" }, null],
    ["a protocol-relative address", { path: "//evil.example/x" }, null],
    ["a backslash trick", { path: "/\\evil.example" }, null],
    ["a scheme after the slash", { path: "/javascript:alert(1)" }, null],
    ["an id that would change the path", { offerId: "../admin" }, null],
    ["an id that is not text", { offerId: 42 }, null],
  ])("leads %s to the right place", (_case, data, expected) => {
    expect(notificationAddress({ type: "other", data })).toBe(expected);
  });

  it("sends strikes to the strikes screen even without an id", () => {
    expect(notificationAddress({ type: "sale_strike", data: {} })).toBe("/strikes");
  });
});

describe("notificationTarget", () => {
  it.each([
    ["a built screen", { type: "other", data: { offerId: "o1" } }, "/board/offers/o1"],
    ["strikes", { type: "sale_strike", data: {} }, "/strikes"],
    ["a profile", { type: "other", data: { username: "ash" } }, "/u/ash"],
    ["a deal", { type: "deal_update", data: { dealId: "d1" } }, "/board/deals"],
    ["a placeholder by explicit path", { type: "other", data: { path: "/local/shops/s1?tab=stock" } }, null],
  ])("links %s only when the screen exists", (_case, n, expected) => {
    expect(notificationTarget(n)).toBe(expected);
  });
});

describe("badgeCatalogue", () => {
  const earned = (id: string, earnedAt: string): EarnedBadge => ({
    id,
    badge: id,
    name: id,
    description: null,
    earnedAt,
    seenAt: null,
  });

  it("lists earned badges newest first, then the rest in catalogue order, and leaves unknown ones out", () => {
    const list = badgeCatalogue([
      earned("first_copy", "2026-01-01T10:00:00Z"),
      earned("first_set", "2026-03-01T10:00:00Z"),
      earned("retired_badge", "2026-04-01T10:00:00Z"),
    ]);
    expect(list.map((e) => e.id)).toEqual([
      "first_set",
      "first_copy",
      ...BADGES.filter((b) => b !== "first_set" && b !== "first_copy"),
    ]);
    expect(list.filter((e) => e.earned).length).toBe(2);
  });
});

describe("completionPercent", () => {
  it.each([
    [0, 10, 0],
    [1, 300, 1],
    [199, 200, 99],
    [200, 200, 100],
    [5, 0, 0],
  ])("%i of %i is %i percent", (owned, total, percent) => {
    expect(completionPercent(owned, total)).toBe(percent);
  });
});
