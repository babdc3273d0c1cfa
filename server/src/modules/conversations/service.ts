import { sql, type ExpressionBuilder } from "kysely";
import type { DB } from "../../db/database";
import type { Database, MessageTable } from "../../db/schema";
import type { EventBus } from "../realtime/bus";
import { json } from "../../http/util";
import type { Conversation, MessagePhoto, PaymentQr } from "@quorvel/domain";

// A mute without an end is stored as this far-future time, so that "muted now" is one
// comparison; answers show it as `mutedUntil: null` with `muted: true`.
export const MUTED_FOREVER = "9999-12-31T23:59:59.999Z";
// Message bodies in list previews are cut to this many characters.
const PREVIEW_LENGTH = 140;

export interface CardRef {
  itemId: string;
  copyId: string | null;
  name: string;
  number: string | null;
  setId: string;
  language: string;
  variant: string | null;
  condition: string | null;
}

/** What a message carries besides its text, kept as JSON with the message. */
export interface MessagePayload {
  cards?: CardRef[];
  /** A trade proposal made inside the conversation. */
  proposalId?: string;
  photos?: MessagePhoto[];
  paymentQr?: PaymentQr;
}

export interface ReactionView {
  emoji: string;
  count: number;
  userIds: string[];
}

export function messageView(m: MessageTable, reactions: ReactionView[] = []) {
  const deleted = m.deleted_at !== null;
  const payload = deleted ? {} : json<MessagePayload>(m.payload, {});
  return {
    id: m.id,
    conversationId: m.conversation_id,
    senderId: m.sender_id,
    kind: m.kind,
    body: deleted ? null : m.body,
    cards: payload.cards ?? [],
    replyToId: m.reply_to_id,
    clientId: m.client_id,
    reactions: deleted ? [] : reactions,
    photos: payload.photos ?? [],
    paymentQr: payload.paymentQr ?? null,
    createdAt: m.created_at,
    updatedAt: m.updated_at,
    editedAt: m.edited_at,
    deletedAt: m.deleted_at,
    // A trade proposed in the chat shows as its proposal, read through the proposals.
    ...(payload.proposalId ? { proposalId: payload.proposalId } : {}),
  };
}
export type MessageView = ReturnType<typeof messageView>;

function preview(m: MessageTable | undefined) {
  if (!m) return null;
  const view = messageView(m);
  const body =
    view.body && view.body.length > PREVIEW_LENGTH ? `${view.body.slice(0, PREVIEW_LENGTH - 1)}…` : view.body;
  return {
    id: view.id,
    senderId: view.senderId,
    kind: view.kind,
    body,
    cardCount: view.cards.length,
    createdAt: view.createdAt,
    deletedAt: view.deletedAt,
  };
}

type Eb = ExpressionBuilder<Database & { m: Database["conversation_members"] }, "m">;

/** Messages of others after the member's read marker: the conversation's unread count. */
export function unreadCount(eb: Eb, userId: string) {
  return eb
    .selectFrom("messages as x")
    .select(eb.fn.countAll<number>().as("n"))
    .whereRef("x.conversation_id", "=", "m.conversation_id")
    .where("x.sender_id", "!=", userId)
    .where("x.deleted_at", "is", null)
    .where("x.id", ">", sql<string>`coalesce(${sql.ref("m.last_read_message_id")}, '')`);
}

/** The number of conversations with unread messages, leaving out archived and muted ones. */
export async function unreadConversations(db: DB, userId: string, now = new Date().toISOString()): Promise<number> {
  const row = await db
    .selectFrom("conversation_members as m")
    .innerJoin("conversations as c", "c.id", "m.conversation_id")
    .select((eb) => eb.fn.countAll<number>().as("n"))
    .where("m.user_id", "=", userId)
    .where("m.archived_at", "is", null)
    .where((eb) => eb.or([eb("m.muted_until", "is", null), eb("m.muted_until", "<=", now)]))
    .where("c.last_message_id", ">", sql<string>`coalesce(${sql.ref("m.last_read_message_id")}, '')`)
    .where((eb) =>
      eb.exists(
        unreadCount(eb as unknown as Eb, userId)
          .clearSelect()
          .select("x.id"),
      ),
    )
    .executeTakeFirstOrThrow();
  return Number(row.n);
}

export function conversationQuery(db: DB, userId: string) {
  return db
    .selectFrom("conversation_members as m")
    .innerJoin("conversations as c", "c.id", "m.conversation_id")
    .innerJoin("users as u", "u.id", "m.other_user_id")
    .leftJoin("profiles as p", "p.user_id", "u.id")
    .select([
      "c.id",
      "c.kind",
      "c.offer_id",
      "c.seller_id",
      "c.created_by",
      "c.created_at",
      "c.last_message_id",
      "c.last_activity_at",
      "m.archived_at",
      "m.muted_until",
      "m.last_read_message_id",
      "m.last_read_at",
      "m.last_delivered_message_id",
      "m.tip_dismissed_at",
      "u.id as other_id",
      "u.username as other_username",
      "u.name as other_name",
      "p.display_name as other_display_name",
    ])
    .select((eb) => unreadCount(eb as unknown as Eb, userId).as("unread"))
    .where("m.user_id", "=", userId);
}
type ConversationRow = Awaited<ReturnType<ReturnType<typeof conversationQuery>["execute"]>>[number];

/**
 * Turns conversation rows into the records the client reads, with what the other side shows
 * of itself: read receipts and presence only when their chat settings allow it.
 */
export async function conversationViews(
  db: DB,
  bus: EventBus,
  userId: string,
  rows: ConversationRow[],
): Promise<Conversation[]> {
  if (rows.length === 0) return [];
  const ids = rows.map((r) => r.id);
  const otherIds = [...new Set(rows.map((r) => r.other_id))];
  const lastIds = rows.map((r) => r.last_message_id).filter((id): id is string => !!id);
  const [lastMessages, others, blocks, sessions] = await Promise.all([
    lastIds.length ? db.selectFrom("messages").selectAll().where("id", "in", lastIds).execute() : Promise.resolve([]),
    db
      .selectFrom("conversation_members")
      .select(["conversation_id", "last_read_message_id", "last_read_at", "last_delivered_message_id"])
      .where("conversation_id", "in", ids)
      .where("user_id", "!=", userId)
      .execute(),
    db
      .selectFrom("blocks")
      .selectAll()
      .where((eb) =>
        eb.or([
          eb.and([eb("user_id", "=", userId), eb("blocked_user_id", "in", otherIds)]),
          eb.and([eb("blocked_user_id", "=", userId), eb("user_id", "in", otherIds)]),
        ]),
      )
      .execute(),
    db
      .selectFrom("sessions")
      .select((eb) => ["user_id", eb.fn.max("last_used_at").as("last")])
      .where("user_id", "in", otherIds)
      .groupBy("user_id")
      .execute(),
  ]);
  const settings = await chatPrivacy(db, otherIds);
  const now = new Date().toISOString();
  return rows.map((r) => {
    const other = others.find((o) => o.conversation_id === r.id);
    const chat = settings.get(r.other_id) ?? { readReceipts: true, showPresence: true };
    const blockedByMe = blocks.some((b) => b.user_id === userId && b.blocked_user_id === r.other_id);
    const blockedMe = blocks.some((b) => b.user_id === r.other_id && b.blocked_user_id === userId);
    const receipts = chat.readReceipts !== false;
    const presence = chat.showPresence !== false;
    const muted = r.muted_until !== null && r.muted_until > now;
    const lastSeen = sessions.find((s) => s.user_id === r.other_id)?.last as string | undefined;
    return {
      id: r.id,
      kind: r.kind,
      offerId: r.offer_id,
      role: r.seller_id === null ? null : r.seller_id === userId ? "seller" : "buyer",
      otherUser: {
        id: r.other_id,
        username: r.other_username,
        name: r.other_display_name ?? r.other_name,
        online: presence ? bus.isOnline(r.other_id) : null,
        lastActiveAt: presence ? (lastSeen ?? null) : null,
      },
      lastMessage: preview(lastMessages.find((m) => m.id === r.last_message_id)),
      lastMessageAt: lastMessages.find((m) => m.id === r.last_message_id)?.created_at ?? null,
      unreadCount: Number(r.unread),
      archived: r.archived_at !== null,
      archivedAt: r.archived_at,
      muted,
      mutedUntil: muted && r.muted_until !== MUTED_FOREVER ? r.muted_until : null,
      lastReadMessageId: r.last_read_message_id,
      otherRead:
        receipts && other?.last_read_message_id
          ? { messageId: other.last_read_message_id, at: other.last_read_at }
          : null,
      otherDeliveredMessageId: other?.last_delivered_message_id ?? null,
      blocked: blockedByMe,
      canSend: !blockedByMe && !blockedMe,
      tipDismissed: r.tip_dismissed_at !== null,
      createdAt: r.created_at,
    };
  });
}
export type ConversationView = Awaited<ReturnType<typeof conversationViews>>[number];

/**
 * Whether each user shares read receipts and presence, read for a whole page of conversations
 * in one query. Both are on unless the user turned them off.
 */
async function chatPrivacy(
  db: DB,
  userIds: string[],
): Promise<Map<string, { readReceipts: boolean; showPresence: boolean }>> {
  const rows = await db
    .selectFrom("user_settings")
    .select(["user_id", "value"])
    .where("kind", "=", "chat")
    .where("user_id", "in", userIds)
    .execute();
  return new Map(
    rows.map((r) => {
      const value = json<Record<string, unknown>>(r.value, {});
      return [r.user_id, { readReceipts: value.readReceipts !== false, showPresence: value.showPresence !== false }];
    }),
  );
}

export async function blockedBetween(db: DB, a: string, b: string): Promise<boolean> {
  const row = await db
    .selectFrom("blocks")
    .select("user_id")
    .where((eb) =>
      eb.or([
        eb.and([eb("user_id", "=", a), eb("blocked_user_id", "=", b)]),
        eb.and([eb("user_id", "=", b), eb("blocked_user_id", "=", a)]),
      ]),
    )
    .executeTakeFirst();
  return !!row;
}

export const maxId = (a: string | null, b: string | null): string | null =>
  a === null ? b : b === null ? a : a > b ? a : b;
