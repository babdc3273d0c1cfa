import type { FastifyInstance, FastifyRequest } from "fastify";
import type { AppContext } from "../../context";
import type { MessageTable, UserTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { decodeCursor, encodeCursor, newId, nowIso, parse } from "../../http/util";
import { activeRestriction, requireUsername } from "../../auth/session";
import { likeContains } from "../../db/like";
import { readSettings } from "../me/service";
import {
  conversationListQuery,
  messageListQuery,
  muteConversationBody,
  openConversationBody,
  readConversationBody,
  sendMessageInput,
  type SendMessageInput,
} from "@quorvel/domain";
import { newMessageId } from "./ids";
import {
  blockedBetween,
  conversationQuery,
  conversationViews,
  maxId,
  messageView,
  MUTED_FOREVER,
  unreadConversations,
  unreadCount,
  type CardRef,
} from "./service";
import { conversationFrames } from "./frames";
import { messageRoutes } from "./messages";

// Sends per user and minute: generous for a conversation, low enough to stop a runaway script.
const SEND_LIMIT_PER_MINUTE = 60;
// A backfill answers at most this many changed older messages; a client that was away long
// enough to miss more reloads the conversation instead.
const MAX_CHANGED = 500;
const MUTE_MS: Record<string, number> = {
  "1h": 3_600_000,
  "8h": 8 * 3_600_000,
  "24h": 86_400_000,
  "7d": 7 * 86_400_000,
};

const isListCursor = (v: unknown): v is { t: string; id: string } =>
  typeof v === "object" &&
  v !== null &&
  typeof (v as { t: unknown }).t === "string" &&
  typeof (v as { id: unknown }).id === "string";

const blockedError = () => new ApiError(403, "blocked", "you cannot message this user");

/** Chat is for people others can find and reach: a username and a confirmed e-mail address. */
function requireChatUser(request: FastifyRequest): UserTable {
  const user = requireUsername(request);
  if (!user.email_verified_at) throw new ApiError(403, "email_not_verified", "confirm your e-mail address first");
  return user;
}

export function conversationRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db, bus } = ctx;
  const frames = conversationFrames(ctx, app.log);

  bus.registerCounter("conversations", (userId) => unreadConversations(db, userId));
  messageRoutes(app, ctx);

  async function viewOf(userId: string, conversationId: string) {
    const row = await conversationQuery(db, userId).where("c.id", "=", conversationId).executeTakeFirst();
    if (!row) throw notFound("no such conversation");
    return (await conversationViews(db, bus, userId, [row]))[0];
  }

  async function membership(userId: string, conversationId: string) {
    const row = await db
      .selectFrom("conversation_members")
      .selectAll()
      .where("conversation_id", "=", conversationId)
      .where("user_id", "=", userId)
      .executeTakeFirst();
    if (!row) throw notFound("no such conversation");
    return row;
  }

  app.get("/v1/conversations", async (request) => {
    const user = requireUsername(request);
    const q = parse(conversationListQuery, request.query);
    const after = decodeCursor(q.cursor, isListCursor);
    let query = conversationQuery(db, user.id)
      // A conversation someone opened but never wrote in stays out of the other side's list.
      .where((eb) => eb.or([eb("c.last_message_id", "is not", null), eb("c.created_by", "=", user.id)]));
    switch (q.filter) {
      case "archived":
        query = query.where("m.archived_at", "is not", null);
        break;
      case "unread":
        query = query.where("m.archived_at", "is", null).where((eb) =>
          eb.exists(
            unreadCount(eb as never, user.id)
              .clearSelect()
              .select("x.id"),
          ),
        );
        break;
      case "buying":
        query = query
          .where("m.archived_at", "is", null)
          .where("c.seller_id", "is not", null)
          .where("c.seller_id", "!=", user.id);
        break;
      case "selling":
        query = query.where("m.archived_at", "is", null).where("c.seller_id", "=", user.id);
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
    if (after) {
      query = query.where((eb) =>
        eb.or([
          eb("c.last_activity_at", "<", after.t),
          eb.and([eb("c.last_activity_at", "=", after.t), eb("c.id", "<", after.id)]),
        ]),
      );
    }
    const rows = await query
      .orderBy("c.last_activity_at", "desc")
      .orderBy("c.id", "desc")
      .limit(q.limit + 1)
      .execute();
    const page = rows.slice(0, q.limit);
    const last = rows.length > q.limit ? page.at(-1)! : null;
    return {
      items: await conversationViews(db, bus, user.id, page),
      nextCursor: last ? encodeCursor({ t: last.last_activity_at, id: last.id }) : null,
    };
  });

  app.post("/v1/conversations", async (request, reply) => {
    const user = requireChatUser(request);
    const { username } = parse(openConversationBody, request.body);
    const other = await db.selectFrom("users").selectAll().where("username", "=", username).executeTakeFirst();
    if (!other || activeRestriction(other)) throw notFound("no such user");
    if (other.id === user.id)
      throw new ApiError(400, "validation_failed", "you cannot message yourself", {
        issues: [{ path: "username", message: "yourself" }],
      });
    if (await blockedBetween(db, user.id, other.id)) throw blockedError();
    const pairKey = [user.id, other.id].sort().join(":");
    const existing = await db
      .selectFrom("conversations")
      .select("id")
      .where("pair_key", "=", pairKey)
      .executeTakeFirst();
    if (existing) return { conversation: await viewOf(user.id, existing.id), created: false };

    // Friends and trading partners are not known to this server yet, so a user who only
    // takes messages from them cannot be written to first.
    const chat = await readSettings(db, other.id, "chat");
    if ((chat.allowMessagesFrom ?? "everyone") !== "everyone") {
      throw new ApiError(403, "messages_restricted", "this user only takes messages from people they know", {
        allowMessagesFrom: chat.allowMessagesFrom,
      });
    }
    const id = newId();
    const now = nowIso();
    try {
      await db.transaction().execute(async (trx) => {
        await trx
          .insertInto("conversations")
          .values({
            id,
            kind: "direct",
            pair_key: pairKey,
            offer_id: null,
            seller_id: null,
            created_by: user.id,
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
            { ...member, user_id: user.id, other_user_id: other.id },
            { ...member, user_id: other.id, other_user_id: user.id },
          ])
          .execute();
      });
    } catch (err) {
      // Both users opened the conversation at the same moment: the other request made it.
      const raced = await db
        .selectFrom("conversations")
        .select("id")
        .where("pair_key", "=", pairKey)
        .executeTakeFirst();
      if (!raced) throw err;
      return { conversation: await viewOf(user.id, raced.id), created: false };
    }
    reply.status(201);
    return { conversation: await viewOf(user.id, id), created: true };
  });

  app.get("/v1/conversations/unread-count", async (request) => {
    const user = requireUsername(request);
    return { count: await unreadConversations(db, user.id) };
  });

  app.post("/v1/conversations/read-all", async (request) => {
    const user = requireUsername(request);
    const rows = await db
      .selectFrom("conversation_members as m")
      .innerJoin("conversations as c", "c.id", "m.conversation_id")
      .select(["m.conversation_id", "c.last_message_id"])
      .where("m.user_id", "=", user.id)
      .where("c.last_message_id", "is not", null)
      .execute();
    const now = nowIso();
    let updated = 0;
    for (const r of rows) {
      const result = await db
        .updateTable("conversation_members")
        .set({ last_read_message_id: r.last_message_id, last_read_at: now })
        .where("conversation_id", "=", r.conversation_id)
        .where("user_id", "=", user.id)
        .where((eb) =>
          eb.or([eb("last_read_message_id", "is", null), eb("last_read_message_id", "<", r.last_message_id!)]),
        )
        .executeTakeFirst();
      if (Number(result.numUpdatedRows) === 1) {
        updated++;
        await frames.read(user.id, r.conversation_id, r.last_message_id!, now);
      }
    }
    await bus.pushUnreadCounts(user.id);
    return { updated };
  });

  app.get("/v1/conversations/:id", async (request) => {
    const user = requireUsername(request);
    return viewOf(user.id, (request.params as { id: string }).id);
  });

  app.get("/v1/conversations/:id/messages", async (request) => {
    const user = requireUsername(request);
    const { id } = request.params as { id: string };
    await membership(user.id, id);
    const q = parse(messageListQuery, request.query);
    const base = db.selectFrom("messages").selectAll().where("conversation_id", "=", id);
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
      return {
        items: page.reverse().map(messageView),
        changed: changed.map(messageView),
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
    return { items: page.map(messageView), changed: [], hasMore, nextCursor: hasMore ? page.at(-1)!.id : null };
  });

  app.post(
    "/v1/conversations/:id/messages",
    {
      config: {
        rateLimit: { max: SEND_LIMIT_PER_MINUTE, timeWindow: 60_000, keyGenerator: (r) => r.auth?.user.id ?? r.ip },
      },
    },
    async (request, reply) => {
      const user = requireChatUser(request);
      const { id } = request.params as { id: string };
      const member = await membership(user.id, id);
      const input = parse(sendMessageInput, request.body);
      if (input.clientId) {
        const replay = await findByClientId(user.id, id, input.clientId);
        if (replay) return replayOf(replay, input);
      }
      if (await blockedBetween(db, user.id, member.other_user_id)) throw blockedError();
      const payload = input.kind === "card" ? JSON.stringify({ cards: await cardRefs(user.id, input.cards) }) : null;
      if (input.kind === "text" && input.replyToId) {
        const target = await db
          .selectFrom("messages")
          .select("id")
          .where("id", "=", input.replyToId)
          .where("conversation_id", "=", id)
          .executeTakeFirst();
        if (!target)
          throw new ApiError(400, "validation_failed", "the message replied to is not in this conversation", {
            issues: [{ path: "replyToId", message: "unknown message" }],
          });
      }
      const now = nowIso();
      const message: MessageTable = {
        id: newMessageId(),
        conversation_id: id,
        sender_id: user.id,
        kind: input.kind,
        body: input.body ?? null,
        payload,
        reply_to_id: input.kind === "text" ? (input.replyToId ?? null) : null,
        client_id: input.clientId ?? null,
        created_at: now,
        updated_at: now,
        edited_at: null,
        deleted_at: null,
      };
      try {
        await db.transaction().execute(async (trx) => {
          await trx.insertInto("messages").values(message).execute();
          await trx
            .updateTable("conversations")
            .set({ last_message_id: message.id, last_activity_at: now })
            .where("id", "=", id)
            .execute();
          // A new message brings an archived conversation back for both sides.
          await trx
            .updateTable("conversation_members")
            .set({ archived_at: null })
            .where("conversation_id", "=", id)
            .execute();
          await trx
            .updateTable("conversation_members")
            .set({ last_read_message_id: message.id, last_read_at: now, last_delivered_message_id: message.id })
            .where("conversation_id", "=", id)
            .where("user_id", "=", user.id)
            .execute();
        });
      } catch (err) {
        // The same message sent twice at once: the first insert won, answer with it.
        const replay = input.clientId ? await findByClientId(user.id, id, input.clientId) : undefined;
        if (!replay) throw err;
        return replayOf(replay, input);
      }
      const view = messageView(message);
      await frames.created(user.id, member.other_user_id, view);
      reply.status(201);
      return { message: view };
    },
  );

  async function findByClientId(userId: string, conversationId: string, clientId: string) {
    return db
      .selectFrom("messages")
      .selectAll()
      .where("sender_id", "=", userId)
      .where("conversation_id", "=", conversationId)
      .where("client_id", "=", clientId)
      .executeTakeFirst();
  }

  /** A resent message answers the stored one; a different message under the same id is refused. */
  function replayOf(stored: MessageTable, input: SendMessageInput) {
    if (stored.kind !== input.kind || (stored.body ?? undefined) !== input.body) {
      throw new ApiError(409, "conflict", "this client id belongs to another message", { messageId: stored.id });
    }
    return { message: messageView(stored) };
  }

  async function cardRefs(userId: string, cards: Array<{ itemId: string; copyId?: string }>): Promise<CardRef[]> {
    const items = await db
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
      ? await db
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

  app.post("/v1/conversations/:id/read", async (request) => {
    const user = requireUsername(request);
    const { id } = request.params as { id: string };
    const member = await membership(user.id, id);
    const body = parse(readConversationBody, request.body);
    let target: string | null;
    if (body.messageId) {
      const found = await db
        .selectFrom("messages")
        .select("id")
        .where("id", "=", body.messageId)
        .where("conversation_id", "=", id)
        .executeTakeFirst();
      if (!found) throw notFound("no such message in this conversation");
      target = found.id;
    } else {
      target = (
        await db.selectFrom("conversations").select("last_message_id").where("id", "=", id).executeTakeFirstOrThrow()
      ).last_message_id;
    }
    const next = maxId(member.last_read_message_id, target);
    if (next !== null && next !== member.last_read_message_id) {
      const now = nowIso();
      await db
        .updateTable("conversation_members")
        .set({
          last_read_message_id: next,
          last_read_at: now,
          last_delivered_message_id: maxId(member.last_delivered_message_id, next),
        })
        .where("conversation_id", "=", id)
        .where("user_id", "=", user.id)
        .execute();
      await frames.read(user.id, id, next, now);
    }
    await bus.pushUnreadCounts(user.id);
    return viewOf(user.id, id);
  });

  /** Changes one member's own settings of a conversation and tells that user's other devices. */
  async function updateMember(request: FastifyRequest, set: Record<string, string | null>) {
    const user = requireUsername(request);
    const { id } = request.params as { id: string };
    await membership(user.id, id);
    await db
      .updateTable("conversation_members")
      .set(set)
      .where("conversation_id", "=", id)
      .where("user_id", "=", user.id)
      .execute();
    bus.publish(user.id, "conversation.updated", { conversationId: id });
    await bus.pushUnreadCounts(user.id);
    return viewOf(user.id, id);
  }

  app.put("/v1/conversations/:id/archive", async (request) => updateMember(request, { archived_at: nowIso() }));
  app.delete("/v1/conversations/:id/archive", async (request) => updateMember(request, { archived_at: null }));
  app.put("/v1/conversations/:id/mute", async (request) => {
    const { duration } = parse(muteConversationBody, request.body);
    const until = duration === "forever" ? MUTED_FOREVER : new Date(Date.now() + MUTE_MS[duration]).toISOString();
    return updateMember(request, { muted_until: until });
  });
  app.delete("/v1/conversations/:id/mute", async (request) => updateMember(request, { muted_until: null }));
  app.post("/v1/conversations/:id/tip-dismissed", async (request) =>
    updateMember(request, { tip_dismissed_at: nowIso() }),
  );
}
