import WebSocket from "ws";
import { beforeEach, describe, expect, it } from "vitest";
import { api, baseUrl, signUp, type TestUser } from "./helpers";
import { setUser } from "./db";

async function chatter(): Promise<TestUser> {
  const user = await signUp();
  await setUser(user.id, { email_verified_at: new Date().toISOString() });
  return user;
}

const open = (from: TestUser, to: TestUser | string) =>
  api("/v1/conversations", { token: from.token, body: { username: typeof to === "string" ? to : to.username } });
const send = (from: TestUser, id: string, body: Record<string, unknown>) =>
  api(`/v1/conversations/${id}/messages`, { token: from.token, body });
const unread = async (user: TestUser) =>
  (await api("/v1/conversations/unread-count", { token: user.token })).body.count;
const list = async (user: TestUser, query = "") => (await api(`/v1/conversations${query}`, { token: user.token })).body;

let a: TestUser;
let b: TestUser;
let conversationId: string;

beforeEach(async () => {
  [a, b] = await Promise.all([chatter(), chatter()]);
  const opened = await open(a, b);
  conversationId = opened.body.conversation.id;
});

describe("opening conversations", () => {
  it("opens one conversation per pair, from either side", async () => {
    const again = await open(a, `@${b.username.toUpperCase()}`);
    expect(again.status).toBe(200);
    expect(again.body).toMatchObject({ created: false, conversation: { id: conversationId } });
    const reverse = await open(b, a);
    expect(reverse.body.conversation).toMatchObject({
      id: conversationId,
      otherUser: { id: a.id, username: a.username },
      unreadCount: 0,
    });
  });

  it.each([
    ["an unknown user", async () => open(a, "nobody_here_at_all"), 404, "not_found"],
    ["oneself", async () => open(a, a), 400, "validation_failed"],
    ["an unconfirmed address", async () => open(await signUp(), a), 403, "email_not_verified"],
    ["no body", async () => api("/v1/conversations", { token: a.token, body: {} }), 400, "validation_failed"],
  ])("refuses %s", async (_name, run, status, code) => {
    const res = await run();
    expect(res.status).toBe(status);
    expect(res.body.error.code).toBe(code);
  });

  it("respects who may write first", async () => {
    const c = await chatter();
    await api("/v1/me/chat-settings", { method: "PATCH", token: c.token, body: { allowMessagesFrom: "friends" } });
    expect((await open(a, c)).body.error.code).toBe("messages_restricted");
  });

  it("shows a conversation to the other side only once someone wrote", async () => {
    expect((await list(a)).items.map((c: { id: string }) => c.id)).toEqual([conversationId]);
    expect((await list(b)).items).toEqual([]);
    await send(a, conversationId, { body: "Hi!" });
    expect((await list(b)).items[0]).toMatchObject({
      id: conversationId,
      unreadCount: 1,
      lastMessage: { body: "Hi!", senderId: a.id },
    });
  });
});

describe("messages", () => {
  it("sends once per client id and refuses a different message under it", async () => {
    const first = await send(a, conversationId, { body: "  Hello  ", clientId: "client-0001" });
    expect(first.status).toBe(201);
    expect(first.body.message).toMatchObject({
      kind: "text",
      body: "Hello",
      senderId: a.id,
      clientId: "client-0001",
      conversationId,
    });
    const replay = await send(a, conversationId, { kind: "text", body: "Hello", clientId: "client-0001" });
    expect(replay.status).toBe(200);
    expect(replay.body.message.id).toBe(first.body.message.id);
    expect((await send(a, conversationId, { body: "Other", clientId: "client-0001" })).status).toBe(409);
    expect((await api(`/v1/conversations/${conversationId}/messages`, { token: b.token })).body.items).toHaveLength(1);
  });

  it.each([
    ["an empty text", { body: "  " }],
    ["a text over 4000 characters", { body: "x".repeat(4001) }],
    ["a malformed client id", { body: "hi", clientId: "bad id!" }],
    ["photos without an upload", { kind: "photos", photoIds: ["p"] }],
    ["an unknown card", { kind: "card", cards: [{ itemId: "no-such-card" }] }],
    ["someone else's copy", { kind: "card", cards: [{ itemId: "ex5.5-1", copyId: "not-mine" }] }],
    ["a reply to an unknown message", { body: "hi", replyToId: "unknown" }],
  ])("refuses %s", async (_name, body) => {
    const res = await send(a, conversationId, body);
    expect(res.status).toBe(400);
    expect(res.body.error.code).toBe("validation_failed");
  });

  it("keeps strangers out and sends cards with what they are", async () => {
    const stranger = await chatter();
    expect((await send(stranger, conversationId, { body: "hi" })).status).toBe(404);
    expect((await api(`/v1/conversations/${conversationId}/messages`, { token: stranger.token })).status).toBe(404);
    expect((await api(`/v1/conversations/${conversationId}`, { token: stranger.token })).status).toBe(404);
    const copy = (
      await api("/v1/inventory/copies", {
        token: a.token,
        body: { itemId: "ex5.5-1", variant: "normal", condition: "LP" },
      })
    ).body.copy;
    const card = await send(a, conversationId, {
      kind: "card",
      cards: [{ itemId: "ex5.5-1", copyId: copy.id }, { itemId: "ex5.5-2" }],
    });
    expect(card.status).toBe(201);
    expect(card.body.message.cards).toEqual([
      expect.objectContaining({
        itemId: "ex5.5-1",
        copyId: copy.id,
        setId: "ex5.5",
        condition: "LP",
        name: expect.any(String),
      }),
      expect.objectContaining({ itemId: "ex5.5-2", copyId: null }),
    ]);
  });

  it("pages older messages newest first and backfills newer and changed ones", async () => {
    const ids: string[] = [];
    for (let i = 0; i < 5; i++)
      ids.push((await send(i % 2 ? b : a, conversationId, { body: `m${i}` })).body.message.id);
    expect([...ids].sort()).toEqual(ids);
    const url = `/v1/conversations/${conversationId}/messages`;
    const first = (await api(`${url}?limit=2`, { token: a.token })).body;
    expect(first).toMatchObject({ hasMore: true, changed: [] });
    expect(first.items.map((m: { body: string }) => m.body)).toEqual(["m4", "m3"]);
    const second = (await api(`${url}?limit=2&before=${first.nextCursor}`, { token: a.token })).body;
    expect(second.items.map((m: { body: string }) => m.body)).toEqual(["m2", "m1"]);
    const last = (await api(`${url}?limit=2&cursor=${second.nextCursor}`, { token: a.token })).body;
    expect(last).toMatchObject({ hasMore: false, nextCursor: null });

    const since = new Date(Date.now() - 60_000).toISOString();
    const back = (
      await api(`${url}?limit=2&after=${ids[1]}&changedSince=${encodeURIComponent(since)}`, { token: a.token })
    ).body;
    expect(back.items.map((m: { body: string }) => m.body)).toEqual(["m3", "m2"]);
    expect(back.changed.map((m: { body: string }) => m.body)).toEqual(["m1", "m0"]);
    expect(back.hasMore).toBe(true);
    const rest = (await api(`${url}?after=${back.nextCursor}`, { token: a.token })).body;
    expect(rest.items.map((m: { body: string }) => m.body)).toEqual(["m4"]);
    expect((await api(`${url}?changedSince=${encodeURIComponent(since)}`, { token: a.token })).status).toBe(400);
    expect((await api(`${url}?after=${ids[0]}&before=${ids[4]}`, { token: a.token })).status).toBe(400);
  });
});

describe("reading, archiving and muting", () => {
  it("counts unread conversations until read, and shows the read marker to the writer", async () => {
    const m1 = (await send(a, conversationId, { body: "one" })).body.message;
    const m2 = (await send(a, conversationId, { body: "two" })).body.message;
    expect(await unread(b)).toBe(1);
    expect(await unread(a)).toBe(0);
    const partly = await api(`/v1/conversations/${conversationId}/read`, {
      token: b.token,
      body: { messageId: m1.id },
    });
    expect(partly.body).toMatchObject({ unreadCount: 1, lastReadMessageId: m1.id });
    // An older marker never moves the read position back.
    await api(`/v1/conversations/${conversationId}/read`, { token: b.token, body: {} });
    const older = await api(`/v1/conversations/${conversationId}/read`, { token: b.token, body: { messageId: m1.id } });
    expect(older.body).toMatchObject({ unreadCount: 0, lastReadMessageId: m2.id });
    expect(await unread(b)).toBe(0);
    expect((await api(`/v1/conversations/${conversationId}`, { token: a.token })).body.otherRead).toMatchObject({
      messageId: m2.id,
    });
    expect(
      (await api(`/v1/conversations/${conversationId}/read`, { token: b.token, body: { messageId: "nope" } })).status,
    ).toBe(404);

    await api("/v1/me/chat-settings", { method: "PATCH", token: b.token, body: { readReceipts: false } });
    expect((await api(`/v1/conversations/${conversationId}`, { token: a.token })).body.otherRead).toBeNull();
  });

  it("marks everything read at once", async () => {
    const c = await chatter();
    const other = (await open(c, b)).body.conversation.id;
    await send(a, conversationId, { body: "from a" });
    await send(c, other, { body: "from c" });
    expect(await unread(b)).toBe(2);
    expect((await api("/v1/conversations/read-all", { token: b.token, body: {} })).body.updated).toBe(2);
    expect(await unread(b)).toBe(0);
    expect((await list(b, "?filter=unread")).items).toEqual([]);
  });

  it("archives until the next message and leaves muted conversations out of the counter", async () => {
    await send(a, conversationId, { body: "first" });
    const archived = await api(`/v1/conversations/${conversationId}/archive`, { method: "PUT", token: b.token });
    expect(archived.body).toMatchObject({ archived: true });
    expect((await list(b)).items).toEqual([]);
    expect((await list(b, "?filter=archived")).items.map((c: { id: string }) => c.id)).toEqual([conversationId]);
    expect(await unread(b)).toBe(0);
    await send(a, conversationId, { body: "back again" });
    expect((await list(b)).items[0]).toMatchObject({ id: conversationId, archived: false, unreadCount: 2 });

    expect(
      (
        await api(`/v1/conversations/${conversationId}/mute`, {
          method: "PUT",
          token: b.token,
          body: { duration: "a while" },
        })
      ).status,
    ).toBe(400);
    const muted = await api(`/v1/conversations/${conversationId}/mute`, {
      method: "PUT",
      token: b.token,
      body: { duration: "forever" },
    });
    expect(muted.body).toMatchObject({ muted: true, mutedUntil: null, unreadCount: 2 });
    expect(await unread(b)).toBe(0);
    const hour = await api(`/v1/conversations/${conversationId}/mute`, {
      method: "PUT",
      token: b.token,
      body: { duration: "1h" },
    });
    expect(Date.parse(hour.body.mutedUntil) - Date.now()).toBeGreaterThan(3_500_000);
    await api(`/v1/conversations/${conversationId}/mute`, { method: "DELETE", token: b.token });
    expect(await unread(b)).toBe(1);
  });

  it("finds conversations by name or message text and pages the list", async () => {
    await send(a, conversationId, { body: "Looking for a Charizard 50%" });
    const others = await Promise.all([chatter(), chatter()]);
    for (const o of others) await send(o, (await open(o, b)).body.conversation.id, { body: "hello" });
    expect((await list(b, "?q=charizard%2050%25")).items.map((c: { id: string }) => c.id)).toEqual([conversationId]);
    expect((await list(b, `?q=${a.username.toUpperCase()}`)).items.map((c: { id: string }) => c.id)).toEqual([
      conversationId,
    ]);
    expect((await list(b, "?q=100%25")).items).toEqual([]);
    const first = await list(b, "?limit=2");
    expect(first.items).toHaveLength(2);
    const second = await list(b, `?limit=2&cursor=${first.nextCursor}`);
    expect(second.items.map((c: { id: string }) => c.id)).toEqual([conversationId]);
    expect(second.nextCursor).toBeNull();
    expect((await list(b, "?filter=nonsense")).error.code).toBe("validation_failed");
  });
});

describe("blocking", () => {
  it("stops both sides from writing while a block lasts", async () => {
    await send(a, conversationId, { body: "hi" });
    await api(`/v1/users/${a.username}/block`, { token: b.token, body: {} });
    expect((await send(a, conversationId, { body: "hello?" })).body.error.code).toBe("blocked");
    expect((await send(b, conversationId, { body: "bye" })).body.error.code).toBe("blocked");
    expect((await open(a, b)).body.error.code).toBe("blocked");
    expect((await api(`/v1/conversations/${conversationId}`, { token: b.token })).body).toMatchObject({
      blocked: true,
      canSend: false,
    });
    expect((await api(`/v1/conversations/${conversationId}`, { token: a.token })).body).toMatchObject({
      blocked: false,
      canSend: false,
    });
    await api(`/v1/users/${a.username}/block`, { method: "DELETE", token: b.token });
    expect((await send(a, conversationId, { body: "hello again" })).status).toBe(201);
  });
});

interface Frame {
  type: string;
  data: unknown;
  at?: string;
}

interface Socket {
  socket: WebSocket;
  next(type: string): Promise<Frame>;
}

async function connect(user: TestUser): Promise<Socket> {
  const { body } = await api("/v1/realtime/ticket", { token: user.token, body: {} });
  const socket = new WebSocket(`${baseUrl().replace(/^http/, "ws")}${body.path}?ticket=${body.ticket}`);
  const frames: Frame[] = [];
  const waiters: Array<{ type: string; resolve: (f: Frame) => void }> = [];
  socket.on("message", (data) => {
    const frame: Frame = JSON.parse(String(data));
    const waiter = waiters.find((w) => w.type === frame.type);
    if (waiter) {
      waiters.splice(waiters.indexOf(waiter), 1);
      waiter.resolve(frame);
    } else frames.push(frame);
  });
  const next = (type: string) => {
    const seen = frames.find((f) => f.type === type);
    if (seen) {
      frames.splice(frames.indexOf(seen), 1);
      return Promise.resolve(seen);
    }
    return new Promise<Frame>((resolve) => waiters.push({ type, resolve }));
  };
  await next("ready");
  await next("unread.count");
  return { socket, next };
}

describe("realtime frames", () => {
  it("pushes messages, counters, typing, delivery and reads to the participants", async () => {
    const sa = await connect(a);
    const sb = await connect(b);
    expect((await sa.next("presence")).data).toMatchObject({ userId: b.id, online: true });
    const sent = (await send(a, conversationId, { body: "live" })).body.message;
    const created = await sb.next("message.created");
    expect(created).toMatchObject({
      data: { conversationId, message: { id: sent.id, body: "live" } },
      at: sent.createdAt,
    });
    expect((await sb.next("unread.count")).data).toEqual({ notifications: 0, conversations: 1 });
    expect((await sa.next("message.created")).data).toMatchObject({ message: { id: sent.id } });

    sb.socket.send(JSON.stringify({ type: "typing", conversationId }));
    expect((await sa.next("typing")).data).toMatchObject({
      conversationId,
      userId: b.id,
      expiresAt: expect.any(String),
    });
    sb.socket.send(JSON.stringify({ type: "delivered", conversationId, messageId: sent.id }));
    expect((await sa.next("conversation.delivered")).data).toEqual({
      conversationId,
      userId: b.id,
      messageId: sent.id,
    });
    expect((await api(`/v1/conversations/${conversationId}`, { token: a.token })).body.otherDeliveredMessageId).toBe(
      sent.id,
    );

    await api(`/v1/conversations/${conversationId}/read`, { token: b.token, body: {} });
    expect((await sa.next("conversation.read")).data).toMatchObject({
      conversationId,
      userId: b.id,
      messageId: sent.id,
    });
    expect((await sb.next("unread.count")).data).toMatchObject({ conversations: 0 });

    await api(`/v1/conversations/${conversationId}/archive`, { method: "PUT", token: a.token });
    expect((await sa.next("conversation.updated")).data).toEqual({ conversationId });

    sb.socket.close();
    expect((await sa.next("presence")).data).toMatchObject({ userId: b.id, online: false });
    sa.socket.close();
  });
});

describe("editing and deleting messages", () => {
  it("lets only the sender change a message, tells both sides and reports it to a catching-up client", async () => {
    const sent = (await send(a, conversationId, { body: "Selling for 500" })).body.message;
    const since = new Date().toISOString();
    const sb = await connect(b);
    expect(
      (await api(`/v1/messages/${sent.id}`, { method: "PATCH", token: b.token, body: { body: "mine now" } })).status,
    ).toBe(403);
    expect((await api(`/v1/messages/${sent.id}`, { method: "PATCH", token: a.token, body: { body: "" } })).status).toBe(
      400,
    );
    expect((await api("/v1/messages/unknown", { method: "DELETE", token: a.token })).status).toBe(404);

    const edited = await api(`/v1/messages/${sent.id}`, {
      method: "PATCH",
      token: a.token,
      body: { body: "Selling for 450" },
    });
    expect(edited.body.message).toMatchObject({ id: sent.id, body: "Selling for 450", editedAt: expect.any(String) });
    expect((await sb.next("message.updated")).data).toMatchObject({
      conversationId,
      message: { id: sent.id, body: "Selling for 450" },
    });
    const back = (
      await api(
        `/v1/conversations/${conversationId}/messages?after=${sent.id}&changedSince=${encodeURIComponent(since)}`,
        { token: b.token },
      )
    ).body;
    expect(back.changed.map((m: { body: string }) => m.body)).toEqual(["Selling for 450"]);

    expect(await unread(b)).toBe(1);
    const deleted = await api(`/v1/messages/${sent.id}`, { method: "DELETE", token: a.token });
    expect(deleted.body.message).toMatchObject({ id: sent.id, body: null, cards: [], deletedAt: expect.any(String) });
    expect((await sb.next("message.deleted")).data).toEqual({ conversationId, messageId: sent.id });
    expect(await unread(b)).toBe(0);
    expect((await api(`/v1/messages/${sent.id}`, { method: "DELETE", token: a.token })).status).toBe(409);
    sb.socket.close();
  });
});
