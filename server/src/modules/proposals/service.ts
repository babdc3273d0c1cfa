import type { Kysely, Transaction } from "kysely";
import type { Database, MessageTable, OfferTable, ProposalTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { json, newId, nowIso } from "../../http/util";
import { blockedBetween, messageView } from "../conversations/service";
import { storeMessage } from "../conversations/repository";
import { messageCreated } from "../conversations/frames";
import { newMessageId } from "../conversations/ids";
import { offerLines, offerViews, people, visibleOffer } from "../offers/service";
import { createDeal, dealView, type DealLine } from "../deals/repository";
import { assertTradingAllowed } from "../strikes/service";
import type { Notifier, NotificationEvent } from "../notifications/service";
import type { DealRequestInput, DealRequestPatch, ProposalLine, ProposalRecord } from "@quorvel/domain";

type Db = Kysely<Database> | Transaction<Database>;

/** The most offers a conversation lists to propose a trade with. */
const MAX_CANDIDATES = 60;

/** An unanswered request or proposal lapses after a week, so that nobody accepts an old price. */
export const PROPOSAL_TTL_MS = 7 * 24 * 60 * 60 * 1000;

const refuse = (status: number, code: string, message: string, details?: unknown) =>
  new ApiError(status, code, message, details);

interface BuiltLines {
  sellerId: string;
  currency: string;
  lines: ProposalLine[];
  listTotal: number;
}

/**
 * Checks the lines of a request as the buyer sent them and prices them from the offers: every
 * offer active, of one seller who is not the buyer and has not blocked them (nor been
 * blocked), in one currency, and no more copies than are free right now.
 */
export async function buildRequestLines(
  db: Db,
  buyerId: string,
  input: DealRequestInput["lines"],
): Promise<BuiltLines> {
  const offers = new Map<string, OfferTable>();
  for (const line of input) {
    if (!offers.has(line.offerId)) offers.set(line.offerId, await visibleOffer(db, line.offerId, buyerId));
  }
  const rows = [...offers.values()];
  if (rows.some((o) => o.user_id === buyerId)) throw refuse(403, "own_offer", "this is your own offer");
  const sellerId = rows[0].user_id;
  if (rows.some((o) => o.user_id !== sellerId))
    throw refuse(400, "different_seller", "a request goes to one seller; send one per seller");
  if (rows.some((o) => o.status !== "active")) throw refuse(409, "offer_not_active", "this offer is no longer open");
  if (rows.some((o) => o.sale_format !== "fixed"))
    throw refuse(409, "offer_format", "this sale format doesn't take price proposals or requests");
  if (new Set(rows.map((o) => o.currency)).size > 1)
    throw refuse(400, "currency_mismatch", "all cards of a request must be in one currency");
  if (await blockedBetween(db as Kysely<Database>, buyerId, sellerId))
    throw refuse(403, "blocked", "you cannot trade with this user");

  const copies = await db
    .selectFrom("copies")
    .select(["id", "quantity", "reserved_quantity"])
    .where("user_id", "=", sellerId)
    .where(
      "id",
      "in",
      (await Promise.all(rows.map((o) => offerLines(db, o.id)))).flat().map((l) => l.copy_id),
    )
    .execute();
  const free = new Map(copies.map((c) => [c.id, c.quantity - c.reserved_quantity]));

  const lines: ProposalLine[] = [];
  const seen = new Set<string>();
  for (const [index, line] of input.entries()) {
    const offer = offers.get(line.offerId)!;
    if (seen.has(offer.id))
      throw refuse(400, "validation_failed", "each offer at most once", {
        issues: [{ path: `lines.${index}.offerId`, message: "each offer at most once" }],
      });
    seen.add(offer.id);
    const offerRows = await offerLines(db, offer.id);
    const unavailable = () =>
      refuse(409, "request_line_unavailable", "a card is no longer available", { offerId: offer.id, index });
    if (offer.kind === "bundle") {
      // A bundle sells all its lines together, once.
      if (line.quantity !== 1) throw unavailable();
      if (offerRows.some((l) => (free.get(l.copy_id) ?? 0) < l.quantity)) throw unavailable();
      lines.push({
        offerId: offer.id,
        title: offer.title,
        quantity: 1,
        unitPrice: offer.amount,
        copies: offerRows.map((l) => ({ copyId: l.copy_id, itemId: l.item_id, quantity: l.quantity })),
      });
    } else {
      const only = offerRows[0];
      if (line.copyId && line.copyId !== only.copy_id) throw unavailable();
      if (line.quantity > only.quantity || line.quantity > (free.get(only.copy_id) ?? 0)) throw unavailable();
      lines.push({
        offerId: offer.id,
        title: offer.title,
        quantity: line.quantity,
        unitPrice: offer.amount,
        copies: [{ copyId: only.copy_id, itemId: only.item_id, quantity: line.quantity }],
      });
    }
  }
  const listTotal = Math.round(lines.reduce((sum, l) => sum + l.unitPrice * l.quantity, 0) * 100) / 100;
  return { sellerId, currency: rows[0].currency, lines, listTotal };
}

/** A new open request: its lines priced, its total the one proposed or the listed one. */
function openRequest(
  built: BuiltLines,
  input: DealRequestInput,
  who: { offerId: string; conversationId: string | null; from: string; to: string; buyerId: string },
): ProposalTable {
  const now = nowIso();
  return {
    id: newId(),
    kind: "request",
    status: "open",
    offer_id: who.offerId,
    conversation_id: who.conversationId,
    from_user_id: who.from,
    to_user_id: who.to,
    buyer_id: who.buyerId,
    seller_id: built.sellerId,
    lines_json: JSON.stringify(built.lines),
    total: input.proposedTotal ?? built.listTotal,
    currency: built.currency,
    delivery: input.delivery,
    note: input.note || null,
    parent_id: null,
    created_at: now,
    updated_at: now,
    expires_at: new Date(Date.parse(now) + PROPOSAL_TTL_MS).toISOString(),
    answered_at: null,
  };
}

const storedLines = (row: ProposalTable) => json<ProposalLine[]>(row.lines_json, []);
const listTotalOf = (lines: ProposalLine[]) =>
  Math.round(lines.reduce((sum, l) => sum + l.unitPrice * l.quantity, 0) * 100) / 100;

export async function proposalViews(db: Db, rows: ProposalTable[], viewerId: string): Promise<ProposalRecord[]> {
  if (!rows.length) return [];
  const byId = await people(db, [...new Set(rows.flatMap((r) => [r.buyer_id, r.seller_id]))]);
  const who = (id: string) => byId.get(id) ?? { id, username: null, displayName: "" };
  return rows.map((r) => {
    const lines = storedLines(r);
    return {
      id: r.id,
      kind: r.kind as ProposalRecord["kind"],
      status: r.status as ProposalRecord["status"],
      offerId: r.offer_id,
      conversationId: r.conversation_id,
      from: r.from_user_id === viewerId ? "me" : "them",
      buyer: who(r.buyer_id),
      seller: who(r.seller_id),
      counterpart: who(r.buyer_id === viewerId ? r.seller_id : r.buyer_id),
      lines,
      total: r.total,
      listTotal: listTotalOf(lines),
      currency: r.currency,
      delivery: r.delivery as ProposalRecord["delivery"],
      note: r.note,
      parentId: r.parent_id,
      createdAt: r.created_at,
      updatedAt: r.updated_at,
      expiresAt: r.expires_at,
      answeredAt: r.answered_at,
    };
  });
}

const proposalView = async (db: Db, row: ProposalTable, viewerId: string) =>
  (await proposalViews(db, [row], viewerId))[0];

/** What a notification about a proposal carries for its text and its link. */
const about = (row: ProposalTable, actorName: string | null) => ({
  proposalId: row.id,
  offerId: row.offer_id,
  title: storedLines(row)[0]?.title ?? "",
  by: actorName,
});

async function usernameOf(db: Db, id: string): Promise<string | null> {
  const row = await db.selectFrom("users").select("username").where("id", "=", id).executeTakeFirst();
  return row?.username ?? null;
}

export class Proposals {
  constructor(
    private readonly db: Kysely<Database>,
    private readonly notifier: Notifier,
  ) {}

  /** The buyer asks the seller of an offer (and maybe more of the seller's offers) for a deal. */
  async request(buyerId: string, offerId: string, input: DealRequestInput): Promise<ProposalRecord> {
    const lines = input.lines.some((l) => l.offerId === offerId)
      ? input.lines
      : [{ offerId, quantity: 1 }, ...input.lines].slice(0, 30);
    const { row, events } = await this.db.transaction().execute(async (trx) => {
      await assertTradingAllowed(trx, buyerId);
      const built = await buildRequestLines(trx, buyerId, lines);
      const open = await trx
        .selectFrom("proposals")
        .select("id")
        .where("from_user_id", "=", buyerId)
        .where("status", "=", "open")
        .where("kind", "=", "request")
        .where("seller_id", "=", built.sellerId)
        .executeTakeFirst();
      if (open) throw refuse(409, "request_open", "there is already an open request between you two", { id: open.id });
      const row = openRequest(built, input, {
        offerId,
        conversationId: null,
        from: buyerId,
        to: built.sellerId,
        buyerId,
      });
      await trx.insertInto("proposals").values(row).execute();
      const event = { userId: built.sellerId, type: "deal_request", data: about(row, await usernameOf(trx, buyerId)) };
      return { row, events: await this.notifier.store(trx, [event]) };
    });
    await this.notifier.push(events);
    this.notifier.offerChanged({ id: offerId, user_id: row.seller_id }, "requested");
    return proposalView(this.db, row, buyerId);
  }

  async listForOffer(userId: string, offerId: string): Promise<ProposalRecord[]> {
    const offer = await visibleOffer(this.db, offerId, userId);
    let query = this.db.selectFrom("proposals").selectAll().where("offer_id", "=", offerId);
    // The seller sees every request for the offer; anyone else only their own.
    if (offer.user_id !== userId) query = query.where("buyer_id", "=", userId);
    const rows = await query.orderBy("created_at", "desc").limit(100).execute();
    return proposalViews(this.db, await this.expire(rows), userId);
  }

  /** The user's open requests and proposals, received (`incoming`) or sent (`outgoing`). */
  async listMine(userId: string, box: "incoming" | "outgoing"): Promise<ProposalRecord[]> {
    const rows = await this.db
      .selectFrom("proposals")
      .selectAll()
      .where(box === "incoming" ? "to_user_id" : "from_user_id", "=", userId)
      .where("status", "=", "open")
      .orderBy("created_at", "desc")
      .limit(100)
      .execute();
    return proposalViews(
      this.db,
      (await this.expire(rows)).filter((r) => r.status === "open"),
      userId,
    );
  }

  /** Marks lapsed proposals expired as they are read. */
  private async expire(rows: ProposalTable[]): Promise<ProposalTable[]> {
    const now = nowIso();
    const lapsed = rows.filter((r) => r.status === "open" && r.expires_at <= now).map((r) => r.id);
    if (lapsed.length) {
      await this.db
        .updateTable("proposals")
        .set({ status: "expired", updated_at: now })
        .where("id", "in", lapsed)
        .where("status", "=", "open")
        .execute();
    }
    return rows.map((r) => (lapsed.includes(r.id) ? { ...r, status: "expired", updated_at: now } : r));
  }

  /**
   * The open proposal a side may answer. Anyone outside the two sides learns nothing; an
   * answered proposal is stale (`proposal_not_open`) and a lapsed one `proposal_expired`.
   */
  private async openFor(db: Db, userId: string, id: string, side: "to" | "from"): Promise<ProposalTable> {
    const row = await db.selectFrom("proposals").selectAll().where("id", "=", id).executeTakeFirst();
    if (!row || (row.from_user_id !== userId && row.to_user_id !== userId)) throw notFound("no such proposal");
    if (row.status !== "open") throw refuse(409, "proposal_not_open", "this proposal was already answered");
    if (row.expires_at <= nowIso()) {
      await db.updateTable("proposals").set({ status: "expired" }).where("id", "=", id).execute();
      throw refuse(409, "proposal_expired", "this proposal has expired");
    }
    const allowed = side === "to" ? row.to_user_id === userId : row.from_user_id === userId;
    if (!allowed)
      throw refuse(
        403,
        "forbidden",
        side === "to" ? "only the recipient can answer this" : "only the sender can change this",
      );
    return row;
  }

  /** Closes an open proposal; the status guard makes two answers at once count once. */
  private async answer(trx: Db, row: ProposalTable, status: string): Promise<ProposalTable> {
    const now = nowIso();
    const done = await trx
      .updateTable("proposals")
      .set({ status, answered_at: now, updated_at: now })
      .where("id", "=", row.id)
      .where("status", "=", "open")
      .executeTakeFirst();
    if (!done.numUpdatedRows) throw refuse(409, "proposal_not_open", "this proposal was already answered");
    return { ...row, status, answered_at: now, updated_at: now };
  }

  /**
   * Runs an answer in one transaction with its notifications and, for a proposal made in a
   * conversation, the chat message that shows a new proposal; the frames go out once it is
   * committed. `changed` is the proposal whose state both sides must see change.
   */
  private async finish(
    userId: string,
    work: (trx: Transaction<Database>) => Promise<{
      row: ProposalTable;
      events: NotificationEvent[];
      changed?: ProposalTable;
    }>,
  ) {
    const { row, stored, changed, message } = await this.db.transaction().execute(async (trx) => {
      const { row, events, changed } = await work(trx);
      const message = row.status === "open" && row.id !== changed?.id ? await postProposal(trx, row) : null;
      return { row, changed, message, stored: await this.notifier.store(trx, events) };
    });
    await this.notifier.push(stored);
    if (changed) this.notifier.proposalChanged(changed);
    if (message) await messageCreated(this.notifier.bus, row.from_user_id, row.to_user_id, messageView(message));
    return proposalView(this.db, row, userId);
  }

  /**
   * A trade proposed inside a conversation: the offers are those of one of its two members,
   * the other one buys. It shows in the chat as a message and is answered like any request.
   */
  async propose(userId: string, conversationId: string, input: DealRequestInput): Promise<ProposalRecord> {
    return this.finish(userId, async (trx) => {
      const member = await trx
        .selectFrom("conversation_members")
        .selectAll()
        .where("conversation_id", "=", conversationId)
        .where("user_id", "=", userId)
        .executeTakeFirst();
      if (!member) throw notFound("no such conversation");
      const otherId = member.other_user_id;
      await assertTradingAllowed(trx, userId);
      const first = await visibleOffer(trx, input.lines[0]!.offerId, userId);
      if (first.user_id !== userId && first.user_id !== otherId)
        throw refuse(400, "offer_not_in_conversation", "propose offers of yours or of the other member");
      const buyerId = first.user_id === userId ? otherId : userId;
      const built = await buildRequestLines(trx, buyerId, input.lines);
      const open = await trx
        .selectFrom("proposals")
        .select("id")
        .where("conversation_id", "=", conversationId)
        .where("from_user_id", "=", userId)
        .where("status", "=", "open")
        .executeTakeFirst();
      if (open)
        throw refuse(409, "request_open", "your last proposal here is still open; change or withdraw it", {
          id: open.id,
        });
      const row = openRequest(built, input, { offerId: first.id, conversationId, from: userId, to: otherId, buyerId });
      await trx.insertInto("proposals").values(row).execute();
      const by = await usernameOf(trx, userId);
      return {
        row,
        events: [{ userId: otherId, type: "deal_request", data: { ...about(row, by), conversationId } }],
      };
    });
  }

  /**
   * The open fixed-price offers either member of a conversation could propose a trade with:
   * the reader's own and the other member's, newest first, none while a block stands.
   */
  async candidates(userId: string, conversationId: string) {
    const member = await this.db
      .selectFrom("conversation_members")
      .selectAll()
      .where("conversation_id", "=", conversationId)
      .where("user_id", "=", userId)
      .executeTakeFirst();
    if (!member) throw notFound("no such conversation");
    if (await blockedBetween(this.db, userId, member.other_user_id)) return [];
    const rows = await this.db
      .selectFrom("offers")
      .selectAll()
      .where("user_id", "in", [userId, member.other_user_id])
      .where("status", "=", "active")
      .where("sale_format", "=", "fixed")
      .orderBy("listed_at", "desc")
      .limit(MAX_CANDIDATES)
      .execute();
    return offerViews(this.db, rows);
  }

  /** The proposals made in a conversation, newest first, for its members. */
  async inConversation(userId: string, conversationId: string): Promise<ProposalRecord[]> {
    const member = await this.db
      .selectFrom("conversation_members")
      .select("user_id")
      .where("conversation_id", "=", conversationId)
      .where("user_id", "=", userId)
      .executeTakeFirst();
    if (!member) throw notFound("no such conversation");
    const rows = await this.db
      .selectFrom("proposals")
      .selectAll()
      .where("conversation_id", "=", conversationId)
      .orderBy("created_at", "desc")
      .limit(50)
      .execute();
    return proposalViews(this.db, await this.expire(rows), userId);
  }

  /**
   * The recipient accepts: the lines are checked again against the offers as they are now,
   * and the deal is created with its copies reserved. A proposal whose copies went elsewhere
   * meanwhile is closed as superseded, so that it does not wait for an answer that cannot come.
   */
  async accept(userId: string, id: string, seenUpdatedAt?: string) {
    try {
      return await this.db
        .transaction()
        .execute(async (trx) => {
          const row = await this.openFor(trx, userId, id, "to");
          if (seenUpdatedAt && Date.parse(seenUpdatedAt) !== Date.parse(row.updated_at))
            throw refuse(409, "proposal_changed", "this proposal changed since you read it; read it again", {
              updatedAt: row.updated_at,
            });
          const lines = storedLines(row);
          for (const line of lines) {
            const offer = await trx.selectFrom("offers").selectAll().where("id", "=", line.offerId).executeTakeFirst();
            if (offer?.status !== "active")
              throw refuse(409, "copy_unavailable", "a copy of this deal is no longer available", {
                offerId: line.offerId,
              });
          }
          const accepted = await this.answer(trx, row, "accepted");
          const dealLines: DealLine[] = lines.flatMap((l) =>
            l.copies.map((c, i) => ({
              offerId: l.offerId,
              copyId: c.copyId,
              itemId: c.itemId,
              title: l.title,
              quantity: c.quantity,
              unitPrice: i === 0 ? l.unitPrice : 0,
            })),
          );
          const deal = await createDeal(trx, {
            proposalId: row.id,
            offerId: row.offer_id,
            sellerId: row.seller_id,
            buyerId: row.buyer_id,
            deliveryMode: row.delivery,
            total: row.total,
            currency: row.currency,
            lines: dealLines,
            requestedAt: row.created_at,
          });
          const other = row.from_user_id;
          const stored = await this.notifier.store(trx, [
            {
              userId: other,
              type: "proposal_accepted",
              data: { ...about(row, await usernameOf(trx, userId)), dealId: deal.id },
            },
          ]);
          return { accepted, deal, stored };
        })
        .then(async ({ accepted, deal, stored }) => {
          await this.notifier.push(stored);
          this.notifier.proposalChanged(accepted);
          if (accepted.offer_id)
            this.notifier.offerChanged({ id: accepted.offer_id, user_id: accepted.seller_id }, "deal");
          const { lines: _lines, ...view } = dealView(deal, userId);
          return { proposal: await proposalView(this.db, accepted, userId), deal: view };
        });
    } catch (err) {
      if (err instanceof ApiError && err.code === "copy_unavailable") {
        await this.db
          .updateTable("proposals")
          .set({ status: "superseded", answered_at: nowIso(), updated_at: nowIso() })
          .where("id", "=", id)
          .where("status", "=", "open")
          .execute();
      }
      throw err;
    }
  }

  async decline(userId: string, id: string) {
    return this.finish(userId, async (trx) => {
      const row = await this.answer(trx, await this.openFor(trx, userId, id, "to"), "declined");
      const by = await usernameOf(trx, userId);
      return {
        row,
        changed: row,
        events: [{ userId: row.from_user_id, type: "proposal_declined", data: about(row, by) }],
      };
    });
  }

  async withdraw(userId: string, id: string) {
    return this.finish(userId, async (trx) => {
      const row = await this.answer(trx, await this.openFor(trx, userId, id, "from"), "withdrawn");
      return { row, changed: row, events: [] };
    });
  }

  /** The changed fields of a request, checked again as a whole; the same change is refused. */
  private async revise(trx: Db, row: ProposalTable, patch: DealRequestPatch) {
    let lines = storedLines(row);
    if (patch.lines) lines = (await buildRequestLines(trx, row.buyer_id, patch.lines)).lines;
    const listTotal = listTotalOf(lines);
    const total =
      patch.proposedTotal === null ? listTotal : (patch.proposedTotal ?? (patch.lines ? listTotal : row.total));
    const next = {
      lines_json: JSON.stringify(lines),
      total,
      delivery: patch.delivery ?? row.delivery,
      note: patch.note === undefined ? row.note : patch.note || null,
    };
    if (
      next.lines_json === row.lines_json &&
      next.total === row.total &&
      next.delivery === row.delivery &&
      next.note === row.note
    )
      throw refuse(400, "validation_failed", "nothing to change", {
        issues: [{ path: "", message: "nothing to change" }],
      });
    return next;
  }

  /** The recipient answers with other terms: the proposal is countered and a new one goes back. */
  async counter(userId: string, id: string, patch: DealRequestPatch) {
    return this.finish(userId, async (trx) => {
      const row = await this.openFor(trx, userId, id, "to");
      const next = await this.revise(trx, row, patch);
      const countered = await this.answer(trx, row, "countered");
      const now = nowIso();
      const counter: ProposalTable = {
        ...row,
        ...next,
        id: newId(),
        status: "open",
        from_user_id: row.to_user_id,
        to_user_id: row.from_user_id,
        parent_id: row.id,
        created_at: now,
        updated_at: now,
        expires_at: new Date(Date.parse(now) + PROPOSAL_TTL_MS).toISOString(),
        answered_at: null,
      };
      await trx.insertInto("proposals").values(counter).execute();
      const by = await usernameOf(trx, userId);
      return {
        row: counter,
        changed: countered,
        events: [{ userId: counter.to_user_id, type: "proposal_countered", data: about(counter, by) }],
      };
    });
  }

  /** The sender changes an open request before it is answered. */
  async edit(userId: string, id: string, patch: DealRequestPatch) {
    return this.finish(userId, async (trx) => {
      const row = await this.openFor(trx, userId, id, "from");
      if (row.kind !== "request") throw notFound("no such request");
      const next = await this.revise(trx, row, patch);
      const updated: ProposalTable = { ...row, ...next, updated_at: nowIso() };
      const done = await trx
        .updateTable("proposals")
        .set({ ...next, updated_at: updated.updated_at })
        .where("id", "=", id)
        .where("status", "=", "open")
        .executeTakeFirst();
      if (!done.numUpdatedRows) throw refuse(409, "proposal_not_open", "this proposal was already answered");
      const by = await usernameOf(trx, userId);
      return {
        row: updated,
        changed: updated,
        events: [{ userId: row.to_user_id, type: "request_updated", data: about(row, by) }],
      };
    });
  }
}

/** The chat message that shows a proposal made (or countered) in a conversation. */
async function postProposal(trx: Transaction<Database>, row: ProposalTable): Promise<MessageTable | null> {
  if (!row.conversation_id) return null;
  const message: MessageTable = {
    id: newMessageId(),
    conversation_id: row.conversation_id,
    sender_id: row.from_user_id,
    kind: "proposal",
    body: row.note,
    payload: JSON.stringify({ proposalId: row.id }),
    reply_to_id: null,
    client_id: null,
    created_at: row.created_at,
    updated_at: row.created_at,
    edited_at: null,
    deleted_at: null,
  };
  await storeMessage(trx, message);
  return message;
}
