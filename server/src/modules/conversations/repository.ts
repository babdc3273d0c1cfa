import type { CONVERSATION_FILTERS, SendMessageInput } from "@quorvel/domain";
import type { DB } from "../../db/database";
import { olderThan } from "../../db/keyset";
import { likeContains } from "../../db/like";
import type { Transaction } from "kysely";
import type { Database, MessageTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { decodeCursor, encodeCursor, isTimeCursor, newId, nowIso } from "../../http/util";
import type { EventBus } from "../realtime/bus";
import { newMessageId } from "./ids";
import "./media-tables";
import {
  conversationQuery,
  conversationViews,
  maxId,
  type MessagePayload,
  messageView,
  type ReactionView,
  unreadCount,
  type MessageView,
} from "./service";

// A backfill answers at most this many changed older messages; a client that was away long
// enough to miss more reloads the conversation instead.
const MAX_CHANGED = 500;

type MemberChanges = Partial<Record<"archived_at" | "muted_until" | "tip_dismissed_at", string | null>>;

/** The queries and writes of conversations, always bound to the member who asks. */
export class ConversationRepository {
  constructor(
    private readonly db: DB,
    private readonly bus: EventBus,
  ) {}

  /** The conversation as its member sees it; `not_found` for anyone else. */
  async view(userId: string, conversationId: string) {
    const row = await conversationQuery(this.db, userId).where("c.id", "=", conversationId).executeTakeFirst();
    if (!row) throw notFound("no such conversation");
    return (await conversationViews(this.db, this.bus, userId, [row]))[0];
  }

  /** The member's own row of a conversation; `not_found` when the user is not in it. */
  async membership(userId: string, conversationId: string) {
    const row = await this.db
      .selectFrom("conversation_members")
      .selectAll()
      .where("conversation_id", "=", conversationId)
      .where("user_id", "=", userId)
      .executeTakeFirst();
    if (!row) throw notFound("no such conversation");
    return row;
  }

  async list(
    userId: string,
    q: { filter: (typeof CONVERSATION_FILTERS)[number]; q?: string; cursor?: string; limit: number },
  ) {
    const after = decodeCursor(q.cursor, isTimeCursor);
    let query = conversationQuery(this.db, userId)
      // A conversation someone opened but never wrote in stays out of the other side's list.
      .where((eb) => eb.or([eb("c.last_message_id", "is not", null), eb("c.created_by", "=", userId)]));
    switch (q.filter) {
      case "archived":
        query = query.where("m.archived_at", "is not", null);
        break;
      case "unread":
        query = query.where("m.archived_at", "is", null).where((eb) =>
          eb.exists(
            unreadCount(eb as never, userId)
              .clearSelect()
              .select("x.id"),
          ),
        );
        break;
      case "buying":
        query = query
          .where("m.archived_at", "is", null)
          .where("c.seller_id", "is not", null)
          .where("c.seller_id", "!=", userId);
        break;
      case "selling":
        query = query.where("m.archived_at", "is", null).where("c.seller_id", "=", userId);
        break;
      case "trades":
        query = query.where("m.archived_at", "is", null).where("c.kind", "=", "trade");
        break;
      default:
        query = query.where("m.archived_at", "is", null);
    }
    if (q.q) {
      const text = q.q;
      query = query.where((eb) =>
        eb.or([
          likeContains("u.username", text.toLowerCase()),
          likeContains("p.display_name", text),
          eb.exists(
            eb
              .selectFrom("messages as s")
              .select("s.id")
              .whereRef("s.conversation_id", "=", "c.id")
              .where("s.deleted_at", "is", null)
              .where(likeContains("s.body", text)),
          ),
        ]),
      );
    }
    if (after) query = query.where(olderThan("c.last_activity_at", "c.id", after));
    const rows = await query
      .orderBy("c.last_activity_at", "desc")
      .orderBy("c.id", "desc")
      .limit(q.limit + 1)
      .execute();
    const page = rows.slice(0, q.limit);
    const last = rows.length > q.limit ? page[page.length - 1] : null;
    return {
      items: await conversationViews(this.db, this.bus, userId, page),
      nextCursor: last ? encodeCursor({ t: last.last_activity_at, id: last.id }) : null,
    };
  }

  findUser(username: string) {
    return this.db.selectFrom("users").selectAll().where("username", "=", username).executeTakeFirst();
  }

  async byPair(pairKey: string): Promise<string | null> {
    const row = await this.db
      .selectFrom("conversations")
      .select("id")
      .where("pair_key", "=", pairKey)
      .executeTakeFirst();
    return row?.id ?? null;
  }

  /** Opens a direct conversation between two users, with a member row for each. */
  async openDirect(userId: string, otherId: string, pairKey: string): Promise<string> {
    const id = newId();
    const now = nowIso();
    await this.db.transaction().execute(async (trx) => {
      await trx
        .insertInto("conversations")
        .values({
          id,
          kind: "direct",
          pair_key: pairKey,
          offer_id: null,
          seller_id: null,
          created_by: userId,
          created_at: now,
          last_message_id: null,
          last_activity_at: now,
        })
        .execute();
      const member = {
        conversation_id: id,
        archived_at: null,
        muted_until: null,
        last_read_message_id: null,
        last_read_at: null,
        last_delivered_message_id: null,
        tip_dismissed_at: null,
        created_at: now,
      };
      await trx
        .insertInto("conversation_members")
        .values([
          { ...member, user_id: userId, other_user_id: otherId },
          { ...member, user_id: otherId, other_user_id: userId },
        ])
        .execute();
    });
    return id;
  }

  /**
   * Moves the member's read marker to the newest message of every conversation; answers the
   * conversations whose marker moved, with the message it now points at.
   */
  async readAll(userId: string, now: string): Promise<Array<{ conversationId: string; messageId: string }>> {
    const rows = await this.db
      .selectFrom("conversation_members as m")
      .innerJoin("conversations as c", "c.id", "m.conversation_id")
      .select(["m.conversation_id", "c.last_message_id"])
      .where("m.user_id", "=", userId)
      .where("c.last_message_id", "is not", null)
      .execute();
    const moved: Array<{ conversationId: string; messageId: string }> = [];
    for (const r of rows) {
      const messageId = r.last_message_id;
      if (messageId === null) continue;
      const result = await this.db
        .updateTable("conversation_members")
        .set({ last_read_message_id: messageId, last_read_at: now })
        .where("conversation_id", "=", r.conversation_id)
        .where("user_id", "=", userId)
        .where((eb) => eb.or([eb("last_read_message_id", "is", null), eb("last_read_message_id", "<", messageId)]))
        .executeTakeFirst();
      if (Number(result.numUpdatedRows) === 1) moved.push({ conversationId: r.conversation_id, messageId });
    }
    return moved;
  }

  async messages(
    conversationId: string,
    q: { after?: string; changedSince?: string | number; before?: string; cursor?: string; limit: number },
  ) {
    const base = this.db.selectFrom("messages").selectAll().where("conversation_id", "=", conversationId);
    if (q.after) {
      // Backfill after a reconnection: the messages right after the newest one the client
      // has (so that the next page continues from here), and older ones changed since.
      const rows = await base
        .where("id", ">", q.after)
        .orderBy("id", "asc")
        .limit(q.limit + 1)
        .execute();
      const page = rows.slice(0, q.limit);
      const hasMore = rows.length > q.limit;
      const changed = q.changedSince
        ? await base
            .where("id", "<=", q.after)
            .where("updated_at", ">", new Date(q.changedSince).toISOString())
            .orderBy("id", "desc")
            .limit(MAX_CHANGED)
            .execute()
        : [];
      const view = await this.viewer([...page, ...changed]);
      return {
        items: page.reverse().map(view),
        changed: changed.map(view),
        hasMore,
        nextCursor: hasMore ? page[0].id : null,
      };
    }
    const before = q.before ?? q.cursor;
    const rows = await (before ? base.where("id", "<", before) : base)
      .orderBy("id", "desc")
      .limit(q.limit + 1)
      .execute();
    const page = rows.slice(0, q.limit);
    const hasMore = rows.length > q.limit;
    const view = await this.viewer(page);
    return {
      items: page.map(view),
      changed: [],
      hasMore,
      nextCursor: hasMore ? page[page.length - 1].id : null,
    };
  }

  /** The reactions of these messages, grouped by emoji in the order they were first given. */
  async reactionsOf(messageIds: string[]): Promise<Map<string, ReactionView[]>> {
    const rows = messageIds.length
      ? await this.db
          .selectFrom("message_reactions")
          .selectAll()
          .where("message_id", "in", messageIds)
          .orderBy("created_at")
          .execute()
      : [];
    const out = new Map<string, ReactionView[]>();
    for (const r of rows) {
      const list = out.get(r.message_id) ?? [];
      const entry = list.find((x) => x.emoji === r.emoji);
      if (entry) {
        entry.count += 1;
        entry.userIds.push(r.user_id);
      } else list.push({ emoji: r.emoji, count: 1, userIds: [r.user_id] });
      out.set(r.message_id, list);
    }
    return out;
  }

  /** A view function for these rows, with their reactions read in one query. */
  private async viewer(rows: MessageTable[]): Promise<(m: MessageTable) => MessageView> {
    const reactions = await this.reactionsOf(rows.map((r) => r.id));
    return (m) => messageView(m, reactions.get(m.id) ?? []);
  }

  async hasMessage(conversationId: string, messageId: string): Promise<boolean> {
    const row = await this.db
      .selectFrom("messages")
      .select("id")
      .where("id", "=", messageId)
      .where("conversation_id", "=", conversationId)
      .executeTakeFirst();
    return !!row;
  }

  findByClientId(userId: string, conversationId: string, clientId: string) {
    return this.db
      .selectFrom("messages")
      .selectAll()
      .where("sender_id", "=", userId)
      .where("conversation_id", "=", conversationId)
      .where("client_id", "=", clientId)
      .executeTakeFirst();
  }

  /** Stores a new message: the conversation moves up, comes back from the archive for both sides, and counts as read by its sender. */
  async send(userId: string, conversationId: string, input: SendMessageInput, payload: MessagePayload | null) {
    const now = nowIso();
    const message: MessageTable = {
      id: newMessageId(),
      conversation_id: conversationId,
      sender_id: userId,
      kind: input.kind,
      body: ("body" in input ? input.body : undefined) ?? null,
      payload: payload ? JSON.stringify(payload) : null,
      reply_to_id: input.kind === "text" ? (input.replyToId ?? null) : null,
      client_id: input.clientId ?? null,
      created_at: now,
      updated_at: now,
      edited_at: null,
      deleted_at: null,
    };
    await this.db.transaction().execute(async (trx) => {
      await storeMessage(trx, message);
      if (input.kind === "photos") {
        // The photos must be this sender's uploads to this conversation, not yet sent.
        const attached = await trx
          .updateTable("chat_photos")
          .set({ message_id: message.id })
          .where("id", "in", input.photoIds)
          .where("conversation_id", "=", conversationId)
          .where("uploader_id", "=", userId)
          .where("message_id", "is", null)
          .executeTakeFirst();
        if (Number(attached.numUpdatedRows) !== new Set(input.photoIds).size)
          throw new ApiError(400, "validation_failed", "some photos are unknown or were sent already", {
            issues: [{ path: "photoIds", message: "unknown photo" }],
          });
      }
    });
    return message;
  }

  /** The cards a message shows, checked against the catalogue and the sender's own copies. */
  async cardRefs(
    userId: string,
    cards: Array<{ itemId: string; copyId?: string }>,
  ): Promise<NonNullable<MessagePayload["cards"]>> {
    const items = await this.db
      .selectFrom("items")
      .select(["id", "name", "number", "set_id", "language"])
      .where(
        "id",
        "in",
        cards.map((c) => c.itemId),
      )
      .execute();
    const copyIds = cards.flatMap((c) => (c.copyId ? [c.copyId] : []));
    const copies = copyIds.length
      ? await this.db
          .selectFrom("copies")
          .select(["id", "item_id", "variant", "condition"])
          .where("user_id", "=", userId)
          .where("id", "in", copyIds)
          .execute()
      : [];
    return cards.map((c, index) => {
      const item = items.find((i) => i.id === c.itemId);
      if (!item)
        throw new ApiError(400, "validation_failed", "unknown card", {
          issues: [{ path: `cards.${index}.itemId`, message: "unknown item" }],
        });
      const copy = c.copyId ? copies.find((x) => x.id === c.copyId && x.item_id === c.itemId) : null;
      if (c.copyId && !copy)
        throw new ApiError(400, "validation_failed", "not your copy of this card", {
          issues: [{ path: `cards.${index}.copyId`, message: "unknown copy" }],
        });
      return {
        itemId: item.id,
        copyId: copy?.id ?? null,
        name: item.name,
        number: item.number,
        setId: item.set_id,
        language: item.language,
        variant: copy?.variant ?? null,
        condition: copy?.condition ?? null,
      };
    });
  }

  async lastMessageId(conversationId: string): Promise<string | null> {
    const row = await this.db
      .selectFrom("conversations")
      .select("last_message_id")
      .where("id", "=", conversationId)
      .executeTakeFirstOrThrow();
    return row.last_message_id;
  }

  /** Moves the member's read marker forward (never back); answers the new marker when it moved. */
  async markRead(
    member: {
      user_id: string;
      conversation_id: string;
      last_read_message_id: string | null;
      last_delivered_message_id: string | null;
    },
    target: string | null,
    now: string,
  ): Promise<string | null> {
    const next = maxId(member.last_read_message_id, target);
    if (next === null || next === member.last_read_message_id) return null;
    await this.db
      .updateTable("conversation_members")
      .set({
        last_read_message_id: next,
        last_read_at: now,
        last_delivered_message_id: maxId(member.last_delivered_message_id, next),
      })
      .where("conversation_id", "=", member.conversation_id)
      .where("user_id", "=", member.user_id)
      .execute();
    return next;
  }

  /** Changes the member's own settings of a conversation. */
  async updateMember(userId: string, conversationId: string, changes: MemberChanges): Promise<void> {
    await this.membership(userId, conversationId);
    await this.db
      .updateTable("conversation_members")
      .set(changes)
      .where("conversation_id", "=", conversationId)
      .where("user_id", "=", userId)
      .execute();
  }

  /** A message its sender may change, with the other member of its conversation. */
  async ownMessage(userId: string, messageId: string) {
    const message = await this.db.selectFrom("messages").selectAll().where("id", "=", messageId).executeTakeFirst();
    const member =
      message &&
      (await this.db
        .selectFrom("conversation_members")
        .select("other_user_id")
        .where("conversation_id", "=", message.conversation_id)
        .where("user_id", "=", userId)
        .executeTakeFirst());
    if (!message || !member) return null;
    return { message, otherId: member.other_user_id };
  }

  async editMessage(message: MessageTable, body: string): Promise<MessageView> {
    const now = nowIso();
    await this.db
      .updateTable("messages")
      .set({ body, edited_at: now, updated_at: now })
      .where("id", "=", message.id)
      .execute();
    const reactions = await this.reactionsOf([message.id]);
    return messageView({ ...message, body, edited_at: now, updated_at: now }, reactions.get(message.id));
  }

  /** Deleting keeps the message's place (and its id, which read markers point at) but drops its content. */
  async deleteMessage(message: MessageTable): Promise<MessageView> {
    const now = nowIso();
    await this.db.transaction().execute(async (trx) => {
      await trx
        .updateTable("messages")
        .set({ body: null, payload: null, deleted_at: now, updated_at: now })
        .where("id", "=", message.id)
        .execute();
      // A deleted message's photos and reactions go with its content.
      await trx.deleteFrom("chat_photos").where("message_id", "=", message.id).execute();
      await trx.deleteFrom("message_reactions").where("message_id", "=", message.id).execute();
    });
    return messageView({ ...message, body: null, payload: null, deleted_at: now, updated_at: now });
  }
}

/**
 * Stores a message inside the caller's transaction: the conversation moves up, comes back
 * from the archive for both sides, and counts as read by its sender.
 */
export async function storeMessage(trx: Transaction<Database>, message: MessageTable): Promise<void> {
  const now = message.created_at;
  await trx.insertInto("messages").values(message).execute();
  await trx
    .updateTable("conversations")
    .set({ last_message_id: message.id, last_activity_at: now })
    .where("id", "=", message.conversation_id)
    .execute();
  await trx
    .updateTable("conversation_members")
    .set({ archived_at: null })
    .where("conversation_id", "=", message.conversation_id)
    .execute();
  await trx
    .updateTable("conversation_members")
    .set({ last_read_message_id: message.id, last_read_at: now, last_delivered_message_id: message.id })
    .where("conversation_id", "=", message.conversation_id)
    .where("user_id", "=", message.sender_id)
    .execute();
}
