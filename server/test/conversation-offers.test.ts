import WebSocket from "ws";
import { describe, expect, it } from "vitest";
import { api, baseUrl, signUp, type TestUser } from "./helpers";
import { setUser } from "./db";

// Trades proposed inside a conversation: shown in the thread, answered like any request.

async function chatter(): Promise<TestUser> {
  const user = await signUp();
  await setUser(user.id, { email_verified_at: new Date().toISOString() });
  return user;
}

const post = (path: string, user: TestUser, body: unknown = {}) => api(path, { token: user.token, body });

async function offer(user: TestUser, amount = 450): Promise<string> {
  const copy = await post("/v1/inventory/copies", user, { itemId: "swsh3.5-1", variant: "holo", quantity: 2 });
  const res = await post("/v1/offers", user, {
    title: "Venusaur V",
    amount,
    currency: "PHP",
    delivery: "both",
    lines: [{ copyId: copy.body.copy.id, quantity: 2 }],
  });
  expect(res.status).toBe(201);
  return res.body.id;
}

/** A socket of the user and the frames it receives. */
async function listen(user: TestUser) {
  const { body } = await post("/v1/realtime/ticket", user);
  const socket = new WebSocket(`${baseUrl().replace(/^http/, "ws")}${body.path}?ticket=${body.ticket}`);
  const frames: Array<{ type: string; data: Record<string, unknown> }> = [];
  socket.on("message", (raw) => frames.push(JSON.parse(String(raw))));
  const waitFor = async (type: string, match: (d: Record<string, unknown>) => boolean = () => true) => {
    for (let i = 0; i < 300; i++) {
      const found = frames.find((f) => f.type === type && match(f.data));
      if (found) return found.data;
      await new Promise((r) => setTimeout(r, 10));
    }
    throw new Error(`no ${type} frame among ${frames.map((f) => f.type).join(", ")}`);
  };
  await waitFor("ready");
  return { socket, waitFor };
}

async function pair() {
  const [seller, buyer] = await Promise.all([chatter(), chatter()]);
  const conversation = await post("/v1/conversations", buyer, { username: seller.username });
  return { seller, buyer, conversationId: conversation.body.conversation.id as string };
}

const thread = async (user: TestUser, id: string) =>
  (await api(`/v1/conversations/${id}/messages`, { token: user.token })).body.items as Array<{
    kind: string;
    proposalId?: string;
    senderId: string;
  }>;

describe("trades proposed in a conversation", () => {
  it("show in the thread, count as a request of the buyer, and are accepted by the other side", async () => {
    const { seller, buyer, conversationId } = await pair();
    const offerId = await offer(seller);
    const live = await listen(seller);

    const proposed = await post(`/v1/conversations/${conversationId}/offers`, buyer, {
      lines: [{ offerId, quantity: 2 }],
      proposedTotal: 800,
      delivery: "meetup",
      note: "Both for 800?",
    });
    expect(proposed.status).toBe(201);
    expect(proposed.body).toMatchObject({
      conversationId,
      from: "me",
      buyer: { id: buyer.id },
      seller: { id: seller.id },
      total: 800,
      status: "open",
    });
    const shown = await live.waitFor("message.created", (d) => d.conversationId === conversationId);
    expect(shown.message).toMatchObject({ kind: "proposal", proposalId: proposed.body.id, body: "Both for 800?" });
    expect((await thread(seller, conversationId))[0]).toMatchObject({ kind: "proposal", proposalId: proposed.body.id });

    // A second proposal while the first is open is refused; outsiders learn nothing.
    const again = await post(`/v1/conversations/${conversationId}/offers`, buyer, {
      lines: [{ offerId, quantity: 1 }],
      delivery: "meetup",
    });
    expect(again.body.error.code).toBe("request_open");
    const outsider = await chatter();
    expect((await api(`/v1/conversations/${conversationId}/request`, { token: outsider.token })).status).toBe(404);
    expect(
      (
        await post(`/v1/conversations/${conversationId}/offers`, outsider, {
          lines: [{ offerId, quantity: 1 }],
          delivery: "meetup",
        })
      ).status,
    ).toBe(404);

    const accepted = await post(`/v1/proposals/${proposed.body.id}/accept`, seller, {
      updatedAt: proposed.body.updatedAt,
    });
    expect(accepted.status).toBe(200);
    expect(accepted.body.deal).toMatchObject({ status: "pending" });
    await live.waitFor("proposal.updated", (d) => d.proposalId === proposed.body.id && d.status === "accepted");
    live.socket.close();
  });

  it("let the seller offer their own cards, and a counter comes back into the same thread", async () => {
    const { seller, buyer, conversationId } = await pair();
    const offerId = await offer(seller);
    const buyersOwn = await offer(buyer);
    const candidates = await api(`/v1/conversations/${conversationId}/request-candidates`, { token: seller.token });
    expect(candidates.body.items.map((o: { id: string }) => o.id).sort()).toEqual([offerId, buyersOwn].sort());
    const proposed = await post(`/v1/conversations/${conversationId}/offers`, seller, {
      lines: [{ offerId, quantity: 1 }],
      delivery: "shipping",
    });
    expect(proposed.body).toMatchObject({ buyer: { id: buyer.id }, seller: { id: seller.id }, total: 450 });

    const countered = await post(`/v1/proposals/${proposed.body.id}/counter`, buyer, { proposedTotal: 400 });
    expect(countered.status).toBe(201);
    const messages = await thread(seller, conversationId);
    expect(messages.map((m) => [m.kind, m.proposalId, m.senderId])).toEqual([
      ["proposal", countered.body.id, buyer.id],
      ["proposal", proposed.body.id, seller.id],
    ]);
    const listed = await api(`/v1/conversations/${conversationId}/request`, { token: buyer.token });
    expect(listed.body.items.map((p: { id: string; status: string }) => [p.id, p.status])).toEqual([
      [countered.body.id, "open"],
      [proposed.body.id, "countered"],
    ]);
  });

  it("refuse offers of someone outside the conversation and a stale or answered proposal", async () => {
    const { seller, buyer, conversationId } = await pair();
    const stranger = await chatter();
    const strangerOffer = await offer(stranger);
    const foreign = await post(`/v1/conversations/${conversationId}/offers`, buyer, {
      lines: [{ offerId: strangerOffer, quantity: 1 }],
      delivery: "meetup",
    });
    expect(foreign.body.error.code).toBe("offer_not_in_conversation");

    const offerId = await offer(seller);
    const proposed = await post(`/v1/conversations/${conversationId}/offers`, buyer, {
      lines: [{ offerId, quantity: 1 }],
      delivery: "meetup",
    });
    const seen = proposed.body.updatedAt;
    // The buyer changes the terms after the seller read them: accepting the old ones is refused.
    await api(`/v1/requests/${proposed.body.id}`, {
      method: "PATCH",
      token: buyer.token,
      body: { proposedTotal: 100 },
    });
    const stale = await post(`/v1/proposals/${proposed.body.id}/accept`, seller, { updatedAt: seen });
    expect(stale.status).toBe(409);
    expect(stale.body.error.code).toBe("proposal_changed");

    expect((await post(`/v1/proposals/${proposed.body.id}/decline`, seller)).status).toBe(200);
    const late = await post(`/v1/proposals/${proposed.body.id}/accept`, seller);
    expect(late.body.error.code).toBe("proposal_not_open");
  });
});
