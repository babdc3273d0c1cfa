import type { FastifyBaseLogger } from "fastify";
import type { AppContext } from "../../context";
import type { EventBus } from "../realtime/bus";
import { nowIso } from "../../http/util";
import { readSettings } from "../me/service";
import { TYPING_LIFETIME_MS, type ClientFrame } from "@quorvel/domain";
import { blockedBetween, type MessageView } from "./service";

const TYPING_TARGET_TTL_MS = 5000;
const MAX_TYPING_TARGETS = 10_000;

/** A new message: both sides see it on every device, the recipient's counter moves. */
export async function messageCreated(bus: EventBus, senderId: string, recipientId: string, message: MessageView) {
  const data = { conversationId: message.conversationId, message };
  bus.publish(senderId, "message.created", data, message.createdAt);
  bus.publish(recipientId, "message.created", data, message.createdAt);
  await bus.pushUnreadCounts(recipientId);
}

/**
 * The realtime side of conversations: frames pushed to the participants after a write, and
 * the typing, delivery and presence frames that pass from one participant to the other.
 */
export function conversationFrames(ctx: AppContext, log: FastifyBaseLogger) {
  const { db, bus } = ctx;

  const otherMember = (conversationId: string, userId: string) =>
    db
      .selectFrom("conversation_members")
      .selectAll()
      .where("conversation_id", "=", conversationId)
      .where("user_id", "!=", userId)
      .executeTakeFirst();
  const isMember = async (conversationId: string, userId: string) =>
    !!(await db
      .selectFrom("conversation_members")
      .select("user_id")
      .where("conversation_id", "=", conversationId)
      .where("user_id", "=", userId)
      .executeTakeFirst());

  // Typing frames come often while someone writes; whom they go to is kept for a few seconds
  // instead of being read from the database for every frame. A block thus silences typing
  // within that time, while messages are checked on every write.
  const typingTargets = new Map<string, { to: string | null; until: number }>();
  async function typingTarget(conversationId: string, userId: string): Promise<string | null> {
    const key = `${conversationId}|${userId}`;
    const now = Date.now();
    const known = typingTargets.get(key);
    if (known && known.until > now) return known.to;
    let to: string | null = null;
    if (await isMember(conversationId, userId)) {
      const other = await otherMember(conversationId, userId);
      if (other && !(await blockedBetween(db, userId, other.user_id))) to = other.user_id;
    }
    if (typingTargets.size >= MAX_TYPING_TARGETS) typingTargets.clear();
    typingTargets.set(key, { to, until: now + TYPING_TARGET_TTL_MS });
    return to;
  }

  async function onClientFrame(userId: string, frame: ClientFrame): Promise<void> {
    if (frame.type === "typing") {
      const to = await typingTarget(frame.conversationId, userId);
      if (!to) return;
      const expiresAt = new Date(Date.now() + TYPING_LIFETIME_MS).toISOString();
      bus.publish(to, "typing", { conversationId: frame.conversationId, userId, expiresAt });
      return;
    }
    if (frame.type !== "delivered") return;
    if (!(await isMember(frame.conversationId, userId))) return;
    const other = await otherMember(frame.conversationId, userId);
    if (!other) return;
    // Delivery can only move forward, and only to a message the other side wrote.
    const message = await db
      .selectFrom("messages")
      .select(["id", "sender_id"])
      .where("id", "=", frame.messageId)
      .where("conversation_id", "=", frame.conversationId)
      .executeTakeFirst();
    if (!message || message.sender_id === userId) return;
    const moved = await db
      .updateTable("conversation_members")
      .set({ last_delivered_message_id: message.id })
      .where("conversation_id", "=", frame.conversationId)
      .where("user_id", "=", userId)
      .where((eb) =>
        eb.or([eb("last_delivered_message_id", "is", null), eb("last_delivered_message_id", "<", message.id)]),
      )
      .executeTakeFirst();
    if (Number(moved.numUpdatedRows) !== 1) return;
    const data = { conversationId: frame.conversationId, userId, messageId: message.id };
    bus.publish(other.user_id, "conversation.delivered", data);
    bus.publish(userId, "conversation.delivered", data);
  }

  async function onPresence(userId: string, online: boolean): Promise<void> {
    const chat = await readSettings(db, userId, "chat");
    if (chat.showPresence === false) return;
    const partners = await db
      .selectFrom("conversation_members")
      .select("other_user_id")
      .distinct()
      .where("user_id", "=", userId)
      .execute();
    const blocked = await db
      .selectFrom("blocks")
      .select(["user_id", "blocked_user_id"])
      .where((eb) => eb.or([eb("user_id", "=", userId), eb("blocked_user_id", "=", userId)]))
      .execute();
    const hidden = new Set(blocked.map((b) => (b.user_id === userId ? b.blocked_user_id : b.user_id)));
    const data = { userId, online, lastActiveAt: nowIso() };
    for (const p of partners) if (!hidden.has(p.other_user_id)) bus.publish(p.other_user_id, "presence", data);
  }

  // Frame handlers run outside any request; a failure must not reach the socket loop.
  const guarded =
    <A extends unknown[]>(run: (...args: A) => Promise<void>) =>
    async (...args: A) => {
      try {
        await run(...args);
      } catch (err) {
        log.warn({ err }, "conversation frame failed");
      }
    };
  bus.onClientFrame(guarded(onClientFrame));
  bus.onPresence(guarded(onPresence));

  return {
    /** A new message: both sides see it on every device, the recipient's counter moves. */
    created: (senderId: string, recipientId: string, message: MessageView) =>
      messageCreated(bus, senderId, recipientId, message),

    /**
     * The reader's devices always learn of a read; the other side only when the reader
     * shares read receipts.
     */
    async read(userId: string, conversationId: string, messageId: string, at: string): Promise<void> {
      const data = { conversationId, userId, messageId, at };
      bus.publish(userId, "conversation.read", data, at);
      const chat = await readSettings(db, userId, "chat");
      if (chat.readReceipts === false) return;
      const other = await otherMember(conversationId, userId);
      if (other) bus.publish(other.user_id, "conversation.read", data, at);
    },
  };
}
