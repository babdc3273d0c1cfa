import { describe, expect, it } from "vitest";
import { celebratedOn, pendingCelebrations } from "./celebrations";
import { isOtherBundle } from "@/features/shell";
import { onboardingSteps } from "@/features/onboarding";

describe("celebrations", () => {
  it("shows unseen milestones in vocabulary order, then badges, and skips what it cannot name", () => {
    const milestones = {
      items: [
        { id: "m2", milestone: "first_trade", seenAt: null },
        { id: "m1", milestone: "cards_100", seenAt: null },
        { id: "m0", milestone: "cards_1000", seenAt: "2026-01-01T00:00:00Z" },
        { id: "m9", milestone: "made_up", seenAt: null },
      ],
    };
    const badges = [{ id: "b1", name: "Supporter" }, { id: 7, name: "broken" }, { id: "b2" }];
    expect(pendingCelebrations(milestones, badges)).toEqual([
      { kind: "milestone", id: "m1", name: "100 cards collected", hue: 200 },
      { kind: "milestone", id: "m2", name: "Your first trade", hue: 30 },
      { kind: "badge", id: "b1", name: "Supporter", hue: 48 },
    ]);
    expect(pendingCelebrations(null, "nonsense")).toEqual([]);
  });

  it("leaves new badges to the badges screen, which shows them itself, but still celebrates milestones there", () => {
    const pending = pendingCelebrations({ items: [{ id: "m1", milestone: "cards_100", seenAt: null }] }, [
      { id: "b1", name: "Supporter" },
    ]);
    expect(celebratedOn("/badges", pending).map((c) => c.id)).toEqual(["m1"]);
    expect(celebratedOn("/dashboard", pending).map((c) => c.id)).toEqual(["m1", "b1"]);
  });
});

describe("browser update prompt", () => {
  it.each([
    [{ bundleVersion: "1.59.0+web" }, true],
    [{ bundleVersion: "1.58.0+local" }, false],
    [{ bundleVersion: "" }, false],
    [{}, false],
    [null, false],
  ])("marker %j means another build: %s", (marker, expected) => {
    expect(isOtherBundle(marker, "1.58.0+local")).toBe(expected);
  });
});

describe("native onboarding", () => {
  it("offers nothing outside the mobile apps, without asking the native side", async () => {
    const calls: string[] = [];
    window.__QUORVEL_SHELL__ = { invoke: async (command) => void calls.push(command) };
    try {
      expect(await onboardingSteps(false)).toEqual([]);
      expect(calls).toEqual([]);
    } finally {
      delete window.__QUORVEL_SHELL__;
    }
  });
});
