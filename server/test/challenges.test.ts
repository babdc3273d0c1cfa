import { beforeEach, describe, expect, it } from "vitest";
import { api, signUp, type TestUser } from "./helpers";

// Collecting challenges between friends: only friends take part, and progress is what each
// member owns of the target cards right now.

const befriend = async (a: TestUser, b: TestUser) => {
  await api("/v1/friends/requests", { token: a.token, body: { username: b.username } });
  await api(`/v1/friends/requests/${a.username}/accept`, { token: b.token, method: "POST" });
};

let owner: TestUser;
let friend: TestUser;
let stranger: TestUser;
beforeEach(async () => {
  [owner, friend, stranger] = await Promise.all([signUp(), signUp(), signUp()]);
  await befriend(owner, friend);
});

const start = (invite: string[]) =>
  api("/v1/challenges", {
    token: owner.token,
    body: { title: "Base set race", source: { type: "set", id: "base1" }, days: 30, invite },
  });

describe("challenges", () => {
  it("invites friends, counts real copies and follows answers", async () => {
    const created = await start([friend.username]);
    expect(created.status).toBe(201);
    const id = created.body.id;
    expect(created.body).toMatchObject({ total: 107, myStatus: "owner", source: { type: "set", name: "Base Set" } });
    expect(created.body.members.map((m: { status: string }) => m.status).sort()).toEqual(["invited", "owner"]);

    await api("/v1/inventory/copies", { token: friend.token, body: { itemId: "base1-4", variant: "holo:unlimited" } });
    await api("/v1/inventory/copies", {
      token: friend.token,
      body: { itemId: "base1-58", variant: "normal:unlimited" },
    });
    const joined = await api(`/v1/challenges/${id}/respond`, { token: friend.token, body: { accept: true } });
    const me = joined.body.challenge.members.find((m: { username: string }) => m.username === friend.username);
    expect(me).toMatchObject({ status: "joined", owned: 2 });
    const charizard = joined.body.challenge.items.find((i: { item: { id: string } }) => i.item.id === "base1-4");
    expect(charizard.ownedBy).toEqual([friend.username]);

    // Answering twice is refused; a stranger learns nothing of the challenge.
    expect((await api(`/v1/challenges/${id}/respond`, { token: friend.token, body: { accept: false } })).status).toBe(
      409,
    );
    expect((await api(`/v1/challenges/${id}`, { token: stranger.token })).status).toBe(404);
    expect((await api(`/v1/challenges/${id}`, { token: stranger.token, method: "DELETE" })).status).toBe(404);

    // A member leaves; the owner deletes it for everyone.
    await api(`/v1/challenges/${id}`, { token: friend.token, method: "DELETE" });
    expect((await api("/v1/challenges", { token: friend.token })).body.items).toEqual([]);
    await api(`/v1/challenges/${id}`, { token: owner.token, method: "DELETE" });
    expect((await api(`/v1/challenges/${id}`, { token: owner.token })).status).toBe(404);
  });

  it("refuses to invite someone who is not a friend", async () => {
    const res = await start([stranger.username]);
    expect(res.body.error.code).toBe("not_friends");
    const created = await start([]);
    const invite = await api(`/v1/challenges/${created.body.id}/invite`, {
      token: owner.token,
      body: { usernames: [stranger.username] },
    });
    expect(invite.body.error.code).toBe("not_friends");
  });

  it("builds a challenge only from the owner's own wishlist", async () => {
    const list = (await api("/v1/wishlists", { token: friend.token, body: { name: "Theirs" } })).body.id;
    await api(`/v1/wishlists/${list}/items`, { token: friend.token, body: { itemId: "base1-4" } });
    const res = await api("/v1/challenges", {
      token: owner.token,
      body: { title: "Not mine", source: { type: "wishlist", id: list } },
    });
    expect(res.status).toBe(404);
  });
});
