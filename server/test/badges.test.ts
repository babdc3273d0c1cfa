import { describe, expect, it } from "vitest";
import type {
  AddCopyAnswer,
  ErrorEnvelope,
  MilestoneList,
  ReachedMilestone,
  badgeList,
  updatedAnswer,
} from "@quorvel/domain";
import type { z } from "zod";
import { api, signUp, type TestUser } from "./helpers";

type Badges = z.infer<typeof badgeList>;

const add = (user: TestUser, itemId: string, variant: string, quantity = 1) =>
  api<AddCopyAnswer>("/v1/inventory/copies", { token: user.token, body: { itemId, variant, quantity } });
const badgeIds = async (user: TestUser, path = "/v1/badges") =>
  (await api<Badges>(path, { token: user.token })).body.items.map((b) => b.id);
const milestones = async (user: TestUser) =>
  (await api<MilestoneList>("/v1/me/milestones", { token: user.token })).body;

describe("badges", () => {
  it("needs a session and a list of ids", async () => {
    expect((await api("/v1/badges")).status).toBe(401);
    const user = await signUp();
    for (const body of [{}, { ids: [] }, { ids: "first_copy" }]) {
      expect((await api<ErrorEnvelope>("/v1/badges/seen", { token: user.token, body })).body.error.code).toBe(
        "validation_failed",
      );
    }
  });

  it("awards a badge once when it is earned, keeps it after the collection shrinks and celebrates it until seen", async () => {
    const user = await signUp();
    expect(await badgeIds(user)).toEqual([]);
    const added = await add(user, "ex5.5-1", "normal", 10);
    expect(added.status).toBe(201);
    expect(await badgeIds(user, "/v1/badges/unseen")).toEqual(["first_copy", "copies_10"]);
    const [badge] = (await api<Badges>("/v1/badges", { token: user.token })).body.items;
    expect(badge).toMatchObject({ id: "first_copy", name: "First card", seenAt: null });

    expect(
      (
        await api<z.infer<typeof updatedAnswer>>("/v1/badges/seen", {
          token: user.token,
          body: { ids: ["first_copy", "unknown"] },
        })
      ).body.updated,
    ).toBe(1);
    expect(await badgeIds(user, "/v1/badges/unseen")).toEqual(["copies_10"]);

    await api(`/v1/inventory/copies/${added.body.copy.id}`, { method: "DELETE", token: user.token });
    const kept = (await api<Badges>("/v1/badges", { token: user.token })).body.items;
    expect(kept.map((b) => b.id)).toEqual(["first_copy", "copies_10"]);
    expect(kept[0].earnedAt).toBe(badge.earnedAt);
  });

  it("completes a set with every card and a master set only with every variant", async () => {
    // ex5.5 has five cards printed in one variant; mee has eight in normal and reverse.
    const [one, two] = await Promise.all([signUp(), signUp()]);
    for (const n of [1, 2, 3, 4]) await add(one, `ex5.5-${n}`, "normal");
    expect(await badgeIds(one)).not.toContain("first_set");
    await add(one, "ex5.5-5", "normal");
    expect(await badgeIds(one)).toContain("first_set");
    expect((await milestones(one)).items.map((m) => m.id)).toEqual(["first_master_set"]);

    for (let n = 1; n <= 8; n++) await add(two, `mee-00${n}`, "normal");
    expect(await badgeIds(two)).toContain("first_set");
    expect((await milestones(two)).items).toEqual([]);
  });
});

describe("milestones", () => {
  it("reaches card counts with their value, shows what comes next and keeps the first seen time", async () => {
    const user = await signUp();
    const before = await milestones(user);
    expect(before.items).toEqual([]);
    expect(before.upcoming).toContainEqual({ milestone: "cards_100", threshold: 100, value: 0 });

    await add(user, "ex5.5-1", "normal", 120);
    const after = await milestones(user);
    expect(after.items).toEqual([
      expect.objectContaining({
        id: "cards_100",
        milestone: "cards_100",
        threshold: 100,
        value: 120,
        hue: 200,
        seenAt: null,
      }),
    ]);
    expect(after.upcoming).toContainEqual({ milestone: "cards_1000", threshold: 1000, value: 120 });

    const seen = await api<ReachedMilestone>("/v1/me/milestones/cards_100/seen", { token: user.token, body: {} });
    expect(seen.body.seenAt).toEqual(expect.any(String));
    const again = await api<ReachedMilestone>("/v1/me/milestones/cards_100/seen", { token: user.token, body: {} });
    expect(again.body.seenAt).toBe(seen.body.seenAt);
    expect((await api("/v1/me/milestones/cards_1000/seen", { token: user.token, body: {} })).status).toBe(404);
  });
});
