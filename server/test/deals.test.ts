import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import WebSocket from "ws";
import { describe, expect, it } from "vitest";
import { type Answer, api, baseUrl, signUp, type TestUser } from "./helpers";
import { withDb } from "./db";

// Deals from confirmation to completion, as the two sides drive them through the API.

const post = (path: string, user: TestUser | null, body: unknown = {}) => api(path, { token: user?.token, body });

async function offer(seller: TestUser, { quantity = 1, amount = 450 } = {}) {
  const copy = await post("/v1/inventory/copies", seller, { itemId: "swsh3.5-1", variant: "holo", quantity: 3 });
  const res = await post("/v1/offers", seller, {
    title: "Venusaur V",
    amount,
    currency: "PHP",
    delivery: "both",
    lines: [{ copyId: copy.body.copy.id, quantity }],
  });
  expect(res.status).toBe(201);
  return { offerId: res.body.id as string, copyId: copy.body.copy.id as string };
}

/** A deal the seller accepted and the buyer (who asked) confirmed. */
async function confirmedDeal(delivery: "shipping" | "meetup", amount = 450) {
  const [seller, buyer] = await Promise.all([signUp(), signUp()]);
  const { offerId, copyId } = await offer(seller, { amount });
  const requested = await post(`/v1/offers/${offerId}/deals`, buyer, {
    lines: [{ offerId, quantity: 1 }],
    delivery,
  });
  const accepted = await post(`/v1/proposals/${requested.body.id}/accept`, seller);
  const dealId: string = accepted.body.deal.id;
  const pending = await api(`/v1/deals/${dealId}`, { token: buyer.token });
  expect(pending.body.deal).toMatchObject({ status: "pending", actions: ["confirm", "reject", "report"] });
  const confirmed = await post(`/v1/deals/${dealId}/confirm`, buyer);
  expect(confirmed.body.status).toBe("confirmed");
  return { seller, buyer, dealId, copyId, offerId };
}

const copiesOf = (userId: string) =>
  withDb((db) =>
    db
      .selectFrom("copies")
      .select(["id", "quantity", "reserved_quantity", "acquired_how"])
      .where("user_id", "=", userId)
      .execute(),
  );

async function connect(user: TestUser) {
  const { body } = await post("/v1/realtime/ticket", user);
  const socket = new WebSocket(`${baseUrl().replace(/^http/, "ws")}${body.path}?ticket=${body.ticket}`);
  const frames: Array<{ type: string; data: Record<string, unknown> }> = [];
  socket.on("message", (raw) => frames.push(JSON.parse(String(raw))));
  const waitFor = async (match: (f: (typeof frames)[number]) => boolean) => {
    for (let i = 0; i < 300; i++) {
      const found = frames.find(match);
      if (found) return found;
      await new Promise((r) => setTimeout(r, 10));
    }
    throw new Error(`no matching frame among ${frames.map((f) => f.type).join(", ")}`);
  };
  await waitFor((f) => f.type === "ready");
  return { socket, waitFor };
}

describe("a shipped deal", () => {
  it("runs fee, payment, shipping and receipt, moving the copy to the buyer once", async () => {
    const { seller, buyer, dealId, copyId } = await confirmedDeal("shipping");
    const live = await connect(seller);
    // The buyer cannot pay before the seller set the fee.
    expect((await post(`/v1/deals/${dealId}/paid`, buyer)).body.error.code).toBe("deal_action_not_allowed");
    const fee = await post(`/v1/deals/${dealId}/shipping-fee`, seller, { amount: 101, paidBy: "split" });
    expect(fee.body.shipping).toMatchObject({ buyerShare: 50.5, total: 500.5, feeNeeded: false });
    expect((await post(`/v1/deals/${dealId}/paid`, buyer)).body.steps.paidAt).toEqual(expect.any(String));
    // Repeating a step changes nothing and is not an error.
    const again = await post(`/v1/deals/${dealId}/paid`, buyer);
    expect(again.status).toBe(200);
    await live.waitFor((f) => f.type === "notification.created" && f.data.type === "deal_updated");
    live.socket.close();

    // Only the seller confirms the payment and ships.
    expect((await post(`/v1/deals/${dealId}/payment-received`, buyer)).status).toBe(409);
    await post(`/v1/deals/${dealId}/payment-received`, seller);
    const shipped = await post(`/v1/deals/${dealId}/shipped`, seller, {
      courier: "other",
      courierName: "Kuya's bike",
      trackingNumber: "ABC-123",
    });
    expect(shipped.body.steps.myShipment).toMatchObject({ courierName: "Kuya's bike", trackingNumber: "ABC-123" });
    expect(shipped.body.autoCompleteAt).toEqual(expect.any(String));

    const received = await Promise.all([
      post(`/v1/deals/${dealId}/received`, buyer),
      post(`/v1/deals/${dealId}/received`, buyer),
    ]);
    expect(received.map((r) => r.status)).toEqual([200, 200]);
    expect(received[0].body.status).toBe("completed");
    const [sellerCopy] = (await copiesOf(seller.id)).filter((c) => c.id === copyId);
    expect(sellerCopy).toMatchObject({ quantity: 2, reserved_quantity: 0 });
    expect(await copiesOf(buyer.id)).toEqual([expect.objectContaining({ quantity: 1, acquired_how: "purchase" })]);
    const detail = await api(`/v1/deals/${dealId}`, { token: seller.token });
    expect(detail.body.events.map((e: { type: string }) => e.type)).toEqual([
      "requested",
      "confirmed",
      "shipping_fee_set",
      "paid",
      "payment_received",
      "shipped",
      "received",
      "completed",
    ]);
  });

  it("keeps outsiders out and refuses steps that are not open", async () => {
    const { seller, buyer, dealId } = await confirmedDeal("shipping");
    const outsider = await signUp();
    expect((await api(`/v1/deals/${dealId}`, { token: outsider.token })).status).toBe(404);
    expect((await post(`/v1/deals/${dealId}/cancel/accept`, outsider)).status).toBe(404);
    const cases: Array<[TestUser, string, unknown, string]> = [
      [buyer, "shipped", { courier: "jnt" }, "deal_action_not_allowed"],
      [seller, "received", {}, "deal_action_not_allowed"],
      [buyer, "met", {}, "deal_action_not_allowed"],
      [seller, "shipped", { courier: "other" }, "validation_failed"],
      [buyer, "cancel/accept", {}, "deal_action_not_allowed"],
    ];
    for (const [user, step, body, code] of cases)
      expect((await post(`/v1/deals/${dealId}/${step}`, user, body)).body.error.code, step).toBe(code);
  });

  it("needs a handover photo from a high deal value before shipping", async () => {
    const { seller, dealId } = await confirmedDeal("shipping", 6000);
    await post(`/v1/deals/${dealId}/shipping-fee`, seller, { amount: 0, paidBy: "seller" });
    await post(`/v1/deals/${dealId}/payment-received`, seller);
    const refused = await post(`/v1/deals/${dealId}/shipped`, seller, { courier: "jnt" });
    expect(refused.body.error.code).toBe("handover_photos_required");
    const sharp = (await import("sharp")).default;
    const png = await sharp({ create: { width: 40, height: 30, channels: 3, background: "#c33" } })
      .png()
      .toBuffer();
    const form = new FormData();
    form.append("photo", new Blob([new Uint8Array(png)], { type: "image/png" }), "front.png");
    const bad = new FormData();
    bad.append("photo", new Blob([new TextEncoder().encode("not a picture")]), "x.png");
    const upload = (body: FormData) =>
      fetch(`${baseUrl()}/v1/deals/${dealId}/photos`, {
        method: "POST",
        headers: { authorization: `Bearer ${seller.token}` },
        body,
      }).then(async (r) => ({ status: r.status, body: (await r.json()) as Answer["body"] }));
    expect((await upload(bad)).body.error.code).toBe("invalid_image");
    const added = await upload(form);
    expect(added.status).toBe(200);
    expect(added.body.shipping.photos).toEqual([expect.objectContaining({ mine: true, role: "sender" })]);
    expect((await post(`/v1/deals/${dealId}/shipped`, seller, { courier: "jnt" })).body.status).toBe("confirmed");
  });
});

describe("cancelling", () => {
  it("asks, declines, agrees, and releases the copies without a strike", async () => {
    const { seller, buyer, dealId, copyId } = await confirmedDeal("meetup");
    const asked = await post(`/v1/deals/${dealId}/cancel`, buyer);
    expect(asked.body.cancelRequestedBy).toBe("me");
    const seen = await api(`/v1/deals/${dealId}`, { token: seller.token });
    expect(seen.body.deal.actions).toEqual(expect.arrayContaining(["accept_cancel", "decline_cancel"]));
    await post(`/v1/deals/${dealId}/cancel/decline`, seller);
    await post(`/v1/deals/${dealId}/cancel`, buyer);
    expect((await post(`/v1/deals/${dealId}/cancel/accept`, seller)).body.status).toBe("cancelled");
    expect((await copiesOf(seller.id)).find((c) => c.id === copyId)?.reserved_quantity).toBe(0);
    expect((await api("/v1/me/strikes", { token: buyer.token })).body.activeCount).toBe(0);
  });

  it("cancels alone with a reason and a strike, and a cancel racing a receipt happens once", async () => {
    const { seller, buyer, dealId } = await confirmedDeal("meetup");
    expect((await post(`/v1/deals/${dealId}/cancel`, seller, { reason: "sold it at the shop" })).body.status).toBe(
      "cancelled",
    );
    expect((await api("/v1/me/strikes", { token: seller.token })).body.activeCount).toBe(1);
    expect((await post(`/v1/deals/${dealId}/met`, buyer)).body.error.code).toBe("deal_action_not_allowed");

    const race = await confirmedDeal("meetup");
    await post(`/v1/deals/${race.dealId}/met`, race.seller);
    const [met, cancelled] = await Promise.all([
      post(`/v1/deals/${race.dealId}/met`, race.buyer),
      post(`/v1/deals/${race.dealId}/cancel`, race.seller, { reason: "changed my mind" }),
    ]);
    expect([met.status, cancelled.status]).toContain(200);
    const final = (await api(`/v1/deals/${race.dealId}`, { token: race.buyer.token })).body;
    const endings = final.events.filter((e: { type: string }) => e.type === "completed" || e.type === "cancelled");
    expect(endings).toHaveLength(1);
    const bought = (await copiesOf(race.buyer.id)).reduce((n, c) => n + c.quantity, 0);
    const kept = await copiesOf(race.seller.id);
    expect(bought).toBe(final.deal.status === "completed" ? 1 : 0);
    expect(kept.reduce((n, c) => n + c.quantity, 0) + bought).toBe(3);
    expect(kept.every((c) => c.reserved_quantity === 0)).toBe(true);
  });

  it("lets only one of two buyers have the last copy", async () => {
    const [seller, b1, b2] = await Promise.all([signUp(), signUp(), signUp()]);
    const copy = await post("/v1/inventory/copies", seller, { itemId: "swsh3.5-1", variant: "holo", quantity: 1 });
    const made = await post("/v1/offers", seller, {
      title: "Venusaur V",
      amount: 450,
      currency: "PHP",
      delivery: "both",
      lines: [{ copyId: copy.body.copy.id, quantity: 1 }],
    });
    const body = { lines: [{ offerId: made.body.id, quantity: 1 }], delivery: "meetup" };
    const requests = await Promise.all([b1, b2].map((b) => post(`/v1/offers/${made.body.id}/deals`, b, body)));
    const answers = await Promise.all(requests.map((r) => post(`/v1/proposals/${r.body.id}/accept`, seller)));
    expect(answers.map((a) => a.status).sort()).toEqual([200, 409]);
    const [held] = await copiesOf(seller.id);
    expect(held).toMatchObject({ quantity: 1, reserved_quantity: 1 });
  });
});

/** What a QR image of an answer says, read back with ZXing as a phone camera would. */
async function readQr(dataUrl: string): Promise<string> {
  const sharp = (await import("sharp")).default;
  const reader = await import("zxing-wasm/reader");
  const bytes = readFileSync(createRequire(import.meta.url).resolve("zxing-wasm/reader/zxing_reader.wasm"));
  await reader.prepareZXingModule({
    overrides: { wasmBinary: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) },
    fireImmediately: true,
  });
  const png = await sharp(Buffer.from(dataUrl.split(",")[1], "base64"), { density: 300 })
    .flatten({ background: "#fff" })
    .extend({ top: 20, bottom: 20, left: 20, right: 20, background: "#fff" })
    .png()
    .toBuffer();
  const [found] = await reader.readBarcodes(new Blob([new Uint8Array(png)]), { formats: ["QRCode"] });
  return found?.text ?? "";
}

describe("a meetup handed over by QR", () => {
  it("counts wrong codes, locks, renews, and completes once the buyer confirms", async () => {
    const { seller, buyer, dealId } = await confirmedDeal("meetup");
    const sellerView = await api(`/v1/deals/${dealId}`, { token: seller.token });
    expect(sellerView.body.deal.meetupInfo.qr).toEqual({ canShow: false, canScan: true, awaitingBuyer: false });
    expect((await post(`/v1/deals/${dealId}/qr`, seller)).status).toBe(409);

    let shown = await post(`/v1/deals/${dealId}/qr`, buyer);
    expect(shown.body).toMatchObject({ code: expect.stringMatching(/^\d{6}$/), ttlMs: 120_000 });
    expect(shown.body.qr).toMatch(/^data:image\/svg\+xml;base64,/);
    const wrongCode = shown.body.code === "000000" ? "111111" : "000000";
    const first = await post(`/v1/deals/${dealId}/qr/code`, seller, { code: wrongCode });
    expect(first.body.error).toMatchObject({ code: "code_invalid", details: { attemptsLeft: 4 } });
    for (let i = 0; i < 3; i++) await post(`/v1/deals/${dealId}/qr/code`, seller, { code: wrongCode });
    expect((await post(`/v1/deals/${dealId}/qr/code`, seller, { code: wrongCode })).body.error.code).toBe(
      "code_locked",
    );
    // Locked even for the right code now.
    expect((await post(`/v1/deals/${dealId}/qr/code`, seller, { code: shown.body.code })).body.error.code).toBe(
      "code_locked",
    );

    // An expired code is refused; a new one replaces it.
    shown = await post(`/v1/deals/${dealId}/qr`, buyer);
    await withDb((db) =>
      db
        .updateTable("deal_handover_codes")
        .set({ expires_at: "2000-01-01T00:00:00.000Z" })
        .where("deal_id", "=", dealId)
        .execute(),
    );
    expect((await post(`/v1/deals/${dealId}/qr/code`, seller, { code: shown.body.code })).body.error.code).toBe(
      "qr_expired",
    );
    const outsider = await signUp();
    expect((await post("/v1/deals/qr/confirm", outsider, { token: "quorvel-deal:nope" })).body.error.code).toBe(
      "qr_invalid",
    );
    shown = await post(`/v1/deals/${dealId}/qr`, buyer);
    const text = await readQr(shown.body.qr);
    expect(text).toMatch(/^quorvel-deal:/);
    // Only a side of the deal may use a code it saw.
    expect((await post("/v1/deals/qr/confirm", outsider, { token: text })).status).toBe(404);
    const scanned = await post("/v1/deals/qr/confirm", seller, { token: text });
    expect(scanned.body.steps.myMetAt).toEqual(expect.any(String));
    const buyerView = (await api(`/v1/deals/${dealId}`, { token: buyer.token })).body.deal;
    expect(buyerView.meetupInfo.qr).toEqual({ canShow: false, canScan: false, awaitingBuyer: true });
    // A code works once.
    expect((await post("/v1/deals/qr/confirm", seller, { token: text })).status).toBe(409);
    expect((await post(`/v1/deals/${dealId}/met`, buyer)).body.status).toBe("completed");
  });

  it("rates both ways, hides the first rating until the second, and allows one reply", async () => {
    const { seller, buyer, dealId } = await confirmedDeal("meetup");
    await post(`/v1/deals/${dealId}/met`, seller);
    await post(`/v1/deals/${dealId}/met`, buyer);
    const low = await post(`/v1/deals/${dealId}/rating`, buyer, { stars: 2, tags: ["slow"], comment: "too short" });
    expect(low.body.error.code).toBe("validation_failed");
    const wrongTag = await post(`/v1/deals/${dealId}/rating`, buyer, { stars: 5, tags: ["slow"] });
    expect(wrongTag.body.error.code).toBe("validation_failed");
    const rated = await post(`/v1/deals/${dealId}/rating`, buyer, { stars: 5, tags: ["friendly"] });
    expect(rated.body.ratingGiven).toMatchObject({ stars: 5, tags: ["friendly"] });
    expect((await post(`/v1/deals/${dealId}/rating`, buyer, { stars: 4 })).body.error.code).toBe("already_rated");
    const sellerSees = (await api(`/v1/deals/${dealId}`, { token: seller.token })).body.deal;
    expect(sellerSees.ratingReceivedHidden).toBe(true);
    expect((await api(`/v1/users/${seller.username}/ratings`)).body).toMatchObject({ count: 0, items: [] });

    await post(`/v1/deals/${dealId}/rating`, seller, { stars: 4, tags: ["reliable_meetup"] });
    const shown = (await api(`/v1/users/${seller.username}/ratings`)).body;
    expect(shown).toMatchObject({ count: 1, average: 5, items: [{ stars: 5, rater: { username: buyer.username } }] });
    const ratingId = shown.items[0].id;
    const edited = await api(`/v1/ratings/${ratingId}`, {
      method: "PATCH",
      token: buyer.token,
      body: { stars: 4, tags: ["friendly"], comment: null },
    });
    expect(edited.body.stars).toBe(4);
    expect(
      (await api(`/v1/ratings/${ratingId}`, { method: "PATCH", token: seller.token, body: { stars: 1 } })).status,
    ).toBe(400);
    expect((await post(`/v1/ratings/${ratingId}/reply`, buyer, { text: "me?" })).status).toBe(404);
    expect((await post(`/v1/ratings/${ratingId}/reply`, seller, { text: "Thanks!" })).body.reply).toBe("Thanks!");
    expect((await post(`/v1/ratings/${ratingId}/reply`, seller, { text: "Again" })).body.error.code).toBe(
      "already_replied",
    );
  });
});

describe("combining deals", () => {
  it("moves a later deal's lines into the earlier one when the seller accepts", async () => {
    const first = await confirmedDeal("shipping");
    const { seller, buyer } = first;
    const { offerId } = await offer(seller);
    const requested = await post(`/v1/offers/${offerId}/deals`, buyer, {
      lines: [{ offerId, quantity: 1 }],
      delivery: "shipping",
    });
    const later: string = (await post(`/v1/proposals/${requested.body.id}/accept`, seller)).body.deal.id;
    await post(`/v1/deals/${later}/confirm`, buyer);

    const candidates = await api(`/v1/deals/${later}/combine`, { token: buyer.token });
    expect(candidates.body.items.map((c: { id: string }) => c.id)).toEqual([first.dealId]);
    const asked = await post(`/v1/deals/${later}/combine`, buyer, { intoDealId: first.dealId });
    expect(asked.body.combine).toMatchObject({ byMe: true, intoDealId: first.dealId });
    expect((await post(`/v1/deals/${later}/combine`, buyer, { intoDealId: first.dealId })).body.error.code).toBe(
      "request_open",
    );
    const mergeId = asked.body.combine.id;
    expect((await post(`/v1/deal-merges/${mergeId}/accept`, buyer)).status).toBe(403);
    const merged = await post(`/v1/deal-merges/${mergeId}/accept`, seller);
    expect(merged.body).toMatchObject({ id: first.dealId, total: { amount: 900 } });
    expect(merged.body.lines).toHaveLength(2);
    expect((await api(`/v1/deals/${later}`, { token: buyer.token })).body.deal.status).toBe("cancelled");
    expect((await post(`/v1/deal-merges/${mergeId}/decline`, seller)).body.error.code).toBe("proposal_not_open");
    // The combined deal still holds both copies.
    const reserved = (await copiesOf(seller.id)).reduce((n, c) => n + c.reserved_quantity, 0);
    expect(reserved).toBe(2);
  });
});
