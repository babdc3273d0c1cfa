import sharp from "sharp";
import WebSocket from "ws";
import { beforeEach, describe, expect, it } from "vitest";
import { api, baseUrl, signUp, type TestUser } from "./helpers";
import { setUser } from "./db";

// Chat beyond text: photos, payment details, reactions and reports.

async function chatter(): Promise<TestUser> {
  const user = await signUp();
  await setUser(user.id, { email_verified_at: new Date().toISOString() });
  return user;
}

async function upload(user: TestUser, conversationId: string, bytes: Buffer, type = "image/png") {
  const form = new FormData();
  form.append("photo", new Blob([new Uint8Array(bytes)], { type }), "photo");
  const res = await fetch(`${baseUrl()}/v1/conversations/${conversationId}/photos`, {
    method: "POST",
    headers: { authorization: `Bearer ${user.token}` },
    body: form,
  });
  // biome-ignore lint/suspicious/noExplicitAny: answers are read field by field, as in helpers.ts
  return { status: res.status, body: (await res.json()) as any };
}

const png = (width = 640, height = 480) =>
  sharp({ create: { width, height, channels: 3, background: { r: 200, g: 40, b: 40 } } })
    .png()
    .toBuffer();

let a: TestUser;
let b: TestUser;
let conversationId: string;

beforeEach(async () => {
  [a, b] = await Promise.all([chatter(), chatter()]);
  conversationId = (await api("/v1/conversations", { token: a.token, body: { username: b.username } })).body
    .conversation.id;
});

describe("photos", () => {
  it("uploads, sends and shows a photo to the members only", async () => {
    const uploaded = await upload(a, conversationId, await png());
    expect(uploaded.status).toBe(201);
    expect(uploaded.body.photo).toMatchObject({ width: 640, height: 480 });
    const photoId = uploaded.body.photo.id;
    // Not sent yet: the other member cannot load it.
    const early = await fetch(`${baseUrl()}/v1/conversations/${conversationId}/photos/${photoId}`, {
      headers: { authorization: `Bearer ${b.token}` },
    });
    expect(early.status).toBe(404);

    const sent = await api(`/v1/conversations/${conversationId}/messages`, {
      token: a.token,
      body: { kind: "photos", photoIds: [photoId], body: "the card" },
    });
    expect(sent.status).toBe(201);
    expect(sent.body.message).toMatchObject({ kind: "photos", body: "the card", photos: [{ id: photoId }] });

    const image = await fetch(`${baseUrl()}/v1/conversations/${conversationId}/photos/${photoId}?size=thumb`, {
      headers: { authorization: `Bearer ${b.token}` },
    });
    expect(image.headers.get("content-type")).toBe("image/webp");
    expect((await sharp(Buffer.from(await image.arrayBuffer())).metadata()).width).toBe(400);
    const stranger = await chatter();
    const leaked = await fetch(`${baseUrl()}/v1/conversations/${conversationId}/photos/${photoId}`, {
      headers: { authorization: `Bearer ${stranger.token}` },
    });
    expect(leaked.status).toBe(404);
    expect((await api(`/v1/conversations/${conversationId}/photos`, { token: b.token })).body.items).toHaveLength(1);

    // A photo is sent once; sending it again is refused and nothing is stored.
    const again = await api(`/v1/conversations/${conversationId}/messages`, {
      token: a.token,
      body: { kind: "photos", photoIds: [photoId] },
    });
    expect(again.body.error.code).toBe("validation_failed");
  });

  it.each([
    ["a file that is not a picture", () => Buffer.from("not an image at all"), "image/jpeg", 415, "unreadable_photo"],
    ["a type outside the list", () => png(), "image/gif", 415, "unsupported_photo_type"],
    ["a file over 10 MiB", () => Buffer.alloc(10_485_761, 1), "image/jpeg", 413, "payload_too_large"],
  ])("refuses %s", async (_name, bytes, type, status, code) => {
    const res = await upload(a, conversationId, await bytes(), type);
    expect(res).toMatchObject({ status, body: { error: { code } } });
  });

  it("refuses another user's photo in a message", async () => {
    const other = await upload(b, conversationId, await png(50, 50));
    const res = await api(`/v1/conversations/${conversationId}/messages`, {
      token: a.token,
      body: { kind: "photos", photoIds: [other.body.photo.id] },
    });
    expect(res.status).toBe(400);
  });
});

describe("payment details", () => {
  it("sends the sender's own payment method and no one else's", async () => {
    const method = await api("/v1/me/payment-methods", {
      token: a.token,
      body: { type: "gcash", account: "0917 123 4567", accountName: "Juan" },
    });
    const sent = await api(`/v1/conversations/${conversationId}/messages`, {
      token: a.token,
      body: { kind: "payment_qr", paymentMethodId: method.body.id },
    });
    expect(sent.body.message.paymentQr).toMatchObject({ type: "gcash", accountName: "Juan" });
    const stolen = await api(`/v1/conversations/${conversationId}/messages`, {
      token: b.token,
      body: { kind: "payment_qr", paymentMethodId: method.body.id },
    });
    expect(stolen.status).toBe(400);
  });
});

describe("reactions and reports", () => {
  it("keeps one reaction per user, moves it to a new emoji and tells the other side", async () => {
    const message = (
      await api(`/v1/conversations/${conversationId}/messages`, { token: a.token, body: { body: "Deal?" } })
    ).body.message;
    const ticket = (await api("/v1/realtime/ticket", { token: a.token, method: "POST" })).body;
    const socket = new WebSocket(
      `${baseUrl().replace("http", "ws")}${ticket.path ?? "/v1/realtime"}?ticket=${ticket.ticket}`,
    );
    const frames: { type: string; data: Record<string, unknown> }[] = [];
    socket.on("message", (raw) => frames.push(JSON.parse(String(raw))));
    await new Promise((resolve) => socket.on("open", resolve));
    await expect.poll(() => frames.some((f) => f.type === "ready")).toBe(true);

    const react = (user: TestUser, emoji: string | null) =>
      api(`/v1/messages/${message.id}/reaction`, {
        token: user.token,
        method: emoji ? "PUT" : "DELETE",
        body: emoji ? { emoji } : undefined,
      });
    await react(b, "👍");
    await react(a, "👍");
    const moved = await react(b, "🔥");
    expect(moved.body.reactions).toEqual([
      { emoji: "👍", count: 1, userIds: [a.id] },
      { emoji: "🔥", count: 1, userIds: [b.id] },
    ]);
    expect((await react(b, "🤡")).status).toBe(400);
    await expect
      .poll(() => frames.filter((f) => f.type === "reaction.changed").map((f) => f.data.emoji))
      .toEqual(["👍", "👍", "🔥"]);
    socket.close();

    const page = (await api(`/v1/conversations/${conversationId}/messages`, { token: b.token })).body;
    expect(page.items[0].reactions).toHaveLength(2);
    await react(b, null);
    const stranger = await chatter();
    expect((await react(stranger, "👍")).status).toBe(404);
  });

  it("reports a message of the other member once", async () => {
    const message = (
      await api(`/v1/conversations/${conversationId}/messages`, { token: a.token, body: { body: "pay outside" } })
    ).body.message;
    const report = (user: TestUser) =>
      api(`/v1/messages/${message.id}/report`, { token: user.token, body: { reason: "off_platform_payment" } });
    expect((await report(b)).status).toBe(201);
    expect((await report(b)).body.error.code).toBe("already_reported");
    expect((await report(a)).status).toBe(400);
    expect((await report(await chatter())).status).toBe(404);
  });

  it("blocks from the conversation and stops both sides writing", async () => {
    await api(`/v1/users/${b.username}/block`, { token: a.token, method: "POST" });
    const res = await api(`/v1/conversations/${conversationId}/messages`, { token: b.token, body: { body: "hi" } });
    expect(res.body.error.code).toBe("blocked");
    expect((await api(`/v1/conversations/${conversationId}`, { token: a.token })).body).toMatchObject({
      blocked: true,
      canSend: false,
    });
  });
});
