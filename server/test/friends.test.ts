import { beforeEach, describe, expect, it } from "vitest";
import { api, signUp, type TestUser } from "./helpers";

// Friends and what they may see: requests and their races, and the visibility rules that
// every public read applies (profile, trade cards and binder, wishlist, shared links).

const ask = (from: TestUser, to: TestUser) =>
  api("/v1/friends/requests", { token: from.token, body: { username: to.username } });
const befriend = async (a: TestUser, b: TestUser) => {
  await ask(a, b);
  await api(`/v1/friends/requests/${a.username}/accept`, { token: b.token, method: "POST" });
};
const friendNames = async (user: TestUser) =>
  (await api("/v1/friends", { token: user.token })).body.items.map((f: { username: string }) => f.username);

describe("friend requests", () => {
  let a: TestUser;
  let b: TestUser;
  beforeEach(async () => {
    [a, b] = await Promise.all([signUp(), signUp()]);
  });

  it("runs from request to friendship to removal", async () => {
    expect((await ask(a, b)).body).toEqual({ relation: "requested" });
    const incoming = (await api("/v1/friends/requests", { token: b.token })).body.items;
    expect(incoming).toMatchObject([{ username: a.username, direction: "incoming" }]);
    const accepted = await api(`/v1/friends/requests/${a.username}/accept`, { token: b.token, method: "POST" });
    expect(accepted.body).toEqual({ relation: "friend" });
    expect(await friendNames(a)).toEqual([b.username]);
    expect((await api("/v1/friends/requests", { token: a.token })).body.items).toEqual([]);
    // Asking a friend again changes nothing.
    expect((await ask(a, b)).body).toEqual({ relation: "friend" });
    expect((await api(`/v1/friends/${a.username}`, { token: b.token, method: "DELETE" })).status).toBe(200);
    expect(await friendNames(a)).toEqual([]);
  });

  it("declines and takes back requests, each only from its own side", async () => {
    await ask(a, b);
    // The sender cannot decline its own request, nor the receiver take it back.
    expect((await api(`/v1/friends/requests/${b.username}/decline`, { token: a.token, method: "POST" })).status).toBe(
      404,
    );
    expect((await api(`/v1/friends/requests/${a.username}`, { token: b.token, method: "DELETE" })).status).toBe(404);
    expect((await api(`/v1/friends/requests/${b.username}`, { token: a.token, method: "DELETE" })).status).toBe(200);
    await ask(a, b);
    expect((await api(`/v1/friends/requests/${a.username}/decline`, { token: b.token, method: "POST" })).status).toBe(
      200,
    );
    expect((await api("/v1/friends/requests", { token: a.token })).body.items).toEqual([]);
  });

  it("makes friends of two requests sent at the same moment", async () => {
    for (let round = 0; round < 5; round++) {
      const [x, y] = await Promise.all([signUp(), signUp()]);
      const answers = await Promise.all([ask(x, y), ask(y, x)]);
      expect(answers.map((r) => r.status)).toEqual([200, 200]);
      expect(await friendNames(x)).toEqual([y.username]);
      expect(await friendNames(y)).toEqual([x.username]);
      expect((await api("/v1/friends/requests", { token: x.token })).body.items).toEqual([]);
    }
  });

  it.each([
    ["oneself", (u: TestUser) => u.username, 404],
    ["an unknown user", () => "nobody_at_all_here", 404],
    ["a bad name", () => "", 400],
  ])("refuses a request to %s", async (_name, target, status) => {
    const res = await api("/v1/friends/requests", { token: a.token, body: { username: target(a) } });
    expect(res.status).toBe(status);
  });

  it("ends a friendship when one blocks the other", async () => {
    await befriend(a, b);
    await api(`/v1/users/${b.username}/block`, { token: a.token, method: "POST" });
    expect(await friendNames(b)).toEqual([]);
    expect((await ask(b, a)).status).toBe(404);
    expect((await api(`/v1/users/${a.username}`, { token: b.token })).status).toBe(404);
  });
});

describe("visibility", () => {
  type Viewer = "owner" | "friend" | "stranger" | "signed out";
  type Level = "private" | "friends" | "public";
  const VIEWERS: Viewer[] = ["owner", "friend", "stranger", "signed out"];
  const LEVELS: Level[] = ["private", "friends", "public"];
  // Who sees a thing of each visibility: the same rule for every read below.
  const SEES: Record<Level, Viewer[]> = {
    private: ["owner"],
    friends: ["owner", "friend"],
    public: ["owner", "friend", "stranger", "signed out"],
  };

  let owner: TestUser;
  let friend: TestUser;
  let stranger: TestUser;
  let binderId: string;
  let wishlistId: string;
  let shareToken: string;
  const token = (v: Viewer) =>
    v === "owner" ? owner.token : v === "friend" ? friend.token : v === "stranger" ? stranger.token : null;

  beforeEach(async () => {
    [owner, friend, stranger] = await Promise.all([signUp(), signUp(), signUp()]);
    await befriend(owner, friend);
    binderId = (await api("/v1/binders", { token: owner.token, body: { name: "Trades", openForTrade: true } })).body.id;
    const copy = await api("/v1/inventory/copies", {
      token: owner.token,
      body: { itemId: "base1-4", variant: "holo:unlimited", binderId, purchasePrice: 1234, note: "from my uncle" },
    });
    await api(`/v1/inventory/copies/${copy.body.copy.id}/trade`, {
      token: owner.token,
      method: "PUT",
      body: { forTrade: true },
    });
    wishlistId = (await api("/v1/wishlists", { token: owner.token, body: { name: "Wants" } })).body.id;
    await api(`/v1/wishlists/${wishlistId}/items`, {
      token: owner.token,
      body: { itemId: "base1-58", targetPrice: 50, note: "secret" },
    });
    shareToken = (
      await api("/v1/me/shares", { token: owner.token, body: { targetType: "binder", targetId: binderId } })
    ).body.token;
  });

  const setLevel = {
    profile: (v: Level) => api("/v1/me/profile", { token: owner.token, method: "PATCH", body: { visibility: v } }),
    binder: (v: Level) =>
      api(`/v1/binders/${binderId}`, { token: owner.token, method: "PATCH", body: { visibility: v } }),
    wishlist: (v: Level) =>
      api(`/v1/wishlists/${wishlistId}`, { token: owner.token, method: "PATCH", body: { visibility: v } }),
  };
  // biome-ignore lint/suspicious/noExplicitAny: answers are read field by field, as in helpers.ts
  type Body = any;
  const READS = [
    {
      name: "profile",
      level: setLevel.profile,
      read: () => `/v1/users/${owner.username}`,
      open: (b: Body) => b.visible,
    },
    { name: "trade cards", level: setLevel.profile, read: () => `/v1/users/${owner.username}/trade-cards` },
    { name: "shared binder link", level: setLevel.binder, read: () => `/v1/share/${shareToken}` },
    { name: "wishlist", level: setLevel.wishlist, read: () => `/v1/wishlists/${wishlistId}`, signedIn: true },
    {
      name: "trade binder",
      level: async (v: Level) => {
        await setLevel.profile(v);
        await setLevel.binder(v);
      },
      read: () => `/v1/users/${owner.username}/trade-binder`,
      open: (b: Body) => b.binders.length > 0,
    },
  ];

  it.each(READS.flatMap((r) => LEVELS.map((level) => [r.name, level, r] as const)))(
    "%s at %s",
    async (_name, level, read) => {
      if (read.name === "trade binder" || read.name === "shared binder link") await setLevel.profile("public");
      await read.level(level);
      for (const viewer of VIEWERS) {
        const res = await api(read.read(), { token: token(viewer) });
        const sees = res.status === 200 && (read.open ? read.open(res.body) : true);
        const expected = SEES[level].includes(viewer) && !(read.signedIn && viewer === "signed out");
        expect({ viewer, sees }).toEqual({ viewer, sees: expected });
        // Nothing the owner keeps to themselves travels in any answer to anyone else.
        if (viewer !== "owner") {
          const text = JSON.stringify(res.body);
          for (const secret of ["1234", "from my uncle", "secret", owner.email, owner.id])
            expect(text).not.toContain(secret);
        }
      }
    },
  );
});

describe("shared links", () => {
  let owner: TestUser;
  beforeEach(async () => {
    owner = await signUp();
  });

  it("opens for anyone while live and not after it is turned off", async () => {
    const binderId = (await api("/v1/binders", { token: owner.token, body: { name: "Show", visibility: "public" } }))
      .body.id;
    await api("/v1/inventory/copies", {
      token: owner.token,
      body: { itemId: "base1-4", variant: "holo:unlimited", binderId },
    });
    const share = await api("/v1/me/shares", {
      token: owner.token,
      body: { targetType: "binder", targetId: binderId },
    });
    expect(share.status).toBe(201);
    const opened = await api(`/v1/share/${share.body.token}`);
    expect(opened.body).toMatchObject({ targetType: "binder", title: "Show", owner: { username: owner.username } });
    expect(opened.body.cards).toHaveLength(1);
    await api(`/v1/share/${share.body.token}/open`, { method: "POST" });
    expect((await api("/v1/me/shares", { token: owner.token })).body.items[0]).toMatchObject({ opens: 1 });

    await api(`/v1/me/shares/${share.body.id}`, { token: owner.token, method: "PATCH", body: { revoked: true } });
    expect((await api(`/v1/share/${share.body.token}`)).body.error.code).toBe("share_revoked");
    await api(`/v1/me/shares/${share.body.id}`, { token: owner.token, method: "DELETE" });
    expect((await api(`/v1/share/${share.body.token}`)).status).toBe(404);
  });

  it.each([
    [{ targetType: "binder", targetId: "not-mine" }, 404, "not_found"],
    [{ targetType: "collection", targetId: "x" }, 400, "not_shareable"],
    [{ targetType: "set" }, 400, "validation_failed"],
  ])("refuses to share %j", async (body, status, code) => {
    const res = await api("/v1/me/shares", { token: owner.token, body });
    expect(res.status).toBe(status);
    expect(res.body.error.code).toBe(code);
  });

  it("does not let another user change or remove a link", async () => {
    const share = await api("/v1/me/shares", { token: owner.token, body: { targetType: "profile" } });
    const other = await signUp();
    const res = await api(`/v1/me/shares/${share.body.id}`, { token: other.token, method: "DELETE" });
    expect(res.status).toBe(404);
    expect((await api(`/v1/share/${share.body.token}`)).status).toBe(200);
  });
});

describe("profile codes", () => {
  it("gives one stable code that leads to the profile", async () => {
    const [a, b] = await Promise.all([signUp(), signUp()]);
    const first = await api("/v1/me/profile-code", { token: a.token });
    expect((await api("/v1/me/profile-code", { token: a.token })).body.code).toBe(first.body.code);
    const found = await api(`/v1/profile-codes/${first.body.code.toUpperCase()}`, { token: b.token });
    expect(found.body).toMatchObject({ username: a.username, relation: "none" });
    expect((await api("/v1/profile-codes/zzzzzzzz", { token: b.token })).status).toBe(404);
  });
});

describe("suggestions", () => {
  it("suggests owners of wanted trade cards and friends of friends, never friends", async () => {
    const [me, trader, friend, friendOfFriend] = await Promise.all([signUp(), signUp(), signUp(), signUp()]);
    for (const u of [trader, friendOfFriend])
      await api("/v1/me/profile", { token: u.token, method: "PATCH", body: { visibility: "public" } });
    const list = (await api("/v1/wishlists", { token: me.token, body: { name: "W" } })).body.id;
    await api(`/v1/wishlists/${list}/items`, { token: me.token, body: { itemId: "base1-4" } });
    const copy = await api("/v1/inventory/copies", {
      token: trader.token,
      body: { itemId: "base1-4", variant: "holo:unlimited" },
    });
    await api(`/v1/inventory/copies/${copy.body.copy.id}/trade`, {
      token: trader.token,
      method: "PUT",
      body: { forTrade: true },
    });
    await befriend(me, friend);
    await befriend(friend, friendOfFriend);

    const all = (await api("/v1/users/suggest", { token: me.token })).body.items;
    const byName = new Map(all.map((s: { username: string; reasons: string[] }) => [s.username, s.reasons]));
    expect(byName.get(trader.username)).toEqual(["wishlist"]);
    expect(byName.get(friendOfFriend.username)).toEqual(["friend_owned"]);
    expect(byName.has(friend.username)).toBe(false);
    const onlyWishlist = (await api("/v1/users/suggest?reason=wishlist", { token: me.token })).body.items;
    const names = onlyWishlist.map((s: { username: string }) => s.username);
    expect(names).toContain(trader.username);
    expect(names).not.toContain(friendOfFriend.username);
    const search = (await api(`/v1/users/suggest?q=${friend.username}`, { token: me.token })).body.items;
    expect(search[0]).toMatchObject({ username: friend.username, relation: "friend" });
  });
});
