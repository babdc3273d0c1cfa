import { z } from "zod";
import type { FastifyRequest } from "fastify";
import type { AppContext } from "../../context";
import type { UserTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { nowIso } from "../../http/util";
import { type App, typedOnly } from "../../http/schema";
import { activeRestriction, requireUsername } from "../../auth/session";
import { readSettings } from "../me/service";
import {
  conversation,
  conversationListQuery,
  conversationPage,
  countAnswer,
  messageAnswer,
  messageListQuery,
  messagePage,
  muteConversationBody,
  openConversationAnswer,
  openConversationBody,
  readConversationBody,
  sendMessageInput,
  type SendMessageInput,
  updatedAnswer,
} from "@quorvel/domain";
import type { MessageTable } from "../../db/schema";
import { blockedBetween, type MessagePayload, MUTED_FOREVER, messageView, unreadConversations } from "./service";
import { paymentQrOf, photoRefs } from "./attachments";
import { photoRoutes } from "./photos";
import { areFriends } from "../friends/relations";
import { ConversationRepository } from "./repository";
import { conversationFrames } from "./frames";
import { messageRoutes } from "./message-routes";

// Sends per user and minute: generous for a conversation, low enough to stop a runaway script.
const SEND_LIMIT_PER_MINUTE = 60;
const MUTE_MS: Record<string, number> = {
  "1h": 3_600_000,
  "8h": 8 * 3_600_000,
  "24h": 86_400_000,
  "7d": 7 * 86_400_000,
};

const idParams = z.object({ id: z.string() });
const blockedError = () => new ApiError(403, "blocked", "you cannot message this user");

/** Chat is for people others can find and reach: a username and a confirmed e-mail address. */
function requireChatUser(request: FastifyRequest): UserTable {
  const user = requireUsername(request);
  if (!user.email_verified_at) throw new ApiError(403, "email_not_verified", "confirm your e-mail address first");
  return user;
}

/** A resent message answers the stored one; a different message under the same id is refused. */
function replayOf(stored: MessageTable, input: SendMessageInput) {
  const body = "body" in input ? input.body : undefined;
  if (stored.kind !== input.kind || (stored.body ?? undefined) !== body) {
    throw new ApiError(409, "conflict", "this client id belongs to another message", { messageId: stored.id });
  }
  return { message: messageView(stored) };
}

export function conversationRoutes(app: App, ctx: AppContext): void {
  const { db, bus } = ctx;
  const frames = conversationFrames(ctx, app.log);
  const chats = new ConversationRepository(db, bus);

  bus.registerCounter("conversations", (userId) => unreadConversations(db, userId));
  messageRoutes(app, ctx, chats);
  photoRoutes(app, ctx, chats);

  // The list and the message pages are the hot reads of chat; their schemas type them only.
  app.get(
    "/v1/conversations",
    {
      config: { access: requireUsername },
      schema: { querystring: conversationListQuery, response: { 200: typedOnly(conversationPage) } },
    },
    (request) => chats.list(requireUsername(request).id, request.query),
  );

  app.post(
    "/v1/conversations",
    {
      config: { access: requireChatUser },
      schema: { body: openConversationBody, response: { "2xx": openConversationAnswer } },
    },
    async (request, reply) => {
      const user = requireChatUser(request);
      const other = await chats.findUser(request.body.username);
      if (!other || activeRestriction(other)) throw notFound("no such user");
      if (other.id === user.id)
        throw new ApiError(400, "validation_failed", "you cannot message yourself", {
          issues: [{ path: "username", message: "yourself" }],
        });
      if (await blockedBetween(db, user.id, other.id)) throw blockedError();
      const pairKey = [user.id, other.id].sort().join(":");
      const existing = await chats.byPair(pairKey);
      if (existing) return { conversation: await chats.view(user.id, existing), created: false };

      // A user may take first messages from friends only; trading partners are not known
      // to this server yet, so a narrower audience refuses everyone else.
      const chat = await readSettings(db, other.id, "chat");
      const audience = chat.allowMessagesFrom ?? "everyone";
      const allowed = audience === "everyone" || (audience === "friends" && (await areFriends(db, user.id, other.id)));
      if (!allowed) {
        throw new ApiError(403, "messages_restricted", "this user only takes messages from people they know", {
          allowMessagesFrom: chat.allowMessagesFrom,
        });
      }
      let id: string;
      try {
        id = await chats.openDirect(user.id, other.id, pairKey);
      } catch (err) {
        // Both users opened the conversation at the same moment: the other request made it.
        const raced = await chats.byPair(pairKey);
        if (!raced) throw err;
        return { conversation: await chats.view(user.id, raced), created: false };
      }
      reply.status(201);
      return { conversation: await chats.view(user.id, id), created: true };
    },
  );

  app.get("/v1/conversations/unread-count", { schema: { response: { 200: countAnswer } } }, async (request) => {
    const user = requireUsername(request);
    return { count: await unreadConversations(db, user.id) };
  });

  app.post("/v1/conversations/read-all", { schema: { response: { 200: updatedAnswer } } }, async (request) => {
    const user = requireUsername(request);
    const now = nowIso();
    const moved = await chats.readAll(user.id, now);
    for (const m of moved) await frames.read(user.id, m.conversationId, m.messageId, now);
    await bus.pushUnreadCounts(user.id);
    return { updated: moved.length };
  });

  app.get("/v1/conversations/:id", { schema: { params: idParams, response: { 200: conversation } } }, (request) =>
    chats.view(requireUsername(request).id, request.params.id),
  );

  // Membership is checked before the query, so that a stranger learns nothing from its errors.
  const member = async (request: FastifyRequest<{ Params: { id: string } }>) => {
    const user = requireUsername(request);
    await chats.membership(user.id, request.params.id);
  };

  app.get(
    "/v1/conversations/:id/messages",
    {
      config: { access: requireUsername },
      preValidation: member,
      schema: { params: idParams, querystring: messageListQuery, response: { 200: typedOnly(messagePage) } },
    },
    (request) => chats.messages(request.params.id, request.query),
  );

  app.post(
    "/v1/conversations/:id/messages",
    {
      config: {
        access: requireChatUser,
        rateLimit: { max: SEND_LIMIT_PER_MINUTE, timeWindow: 60_000, keyGenerator: (r) => r.auth?.user.id ?? r.ip },
      },
      preValidation: member,
      schema: { params: idParams, body: sendMessageInput, response: { "2xx": messageAnswer } },
    },
    async (request, reply) => {
      const user = requireChatUser(request);
      const { id } = request.params;
      const input = request.body;
      const membership = await chats.membership(user.id, id);
      if (input.clientId) {
        const replay = await chats.findByClientId(user.id, id, input.clientId);
        if (replay) return replayOf(replay, input);
      }
      if (await blockedBetween(db, user.id, membership.other_user_id)) throw blockedError();
      const payload: MessagePayload | null =
        input.kind === "card"
          ? { cards: await chats.cardRefs(user.id, input.cards) }
          : input.kind === "photos"
            ? { photos: await photoRefs(db, user.id, id, input.photoIds) }
            : input.kind === "payment_qr"
              ? { paymentQr: await paymentQrOf(db, user.id, input.paymentMethodId) }
              : null;
      if (input.kind === "text" && input.replyToId && !(await chats.hasMessage(id, input.replyToId)))
        throw new ApiError(400, "validation_failed", "the message replied to is not in this conversation", {
          issues: [{ path: "replyToId", message: "unknown message" }],
        });
      let message: MessageTable;
      try {
        message = await chats.send(user.id, id, input, payload);
      } catch (err) {
        // The same message sent twice at once: the first insert won, answer with it.
        const replay = input.clientId ? await chats.findByClientId(user.id, id, input.clientId) : undefined;
        if (!replay) throw err;
        return replayOf(replay, input);
      }
      const view = messageView(message);
      await frames.created(user.id, membership.other_user_id, view);
      reply.status(201);
      return { message: view };
    },
  );

  app.post(
    "/v1/conversations/:id/read",
    {
      config: { access: requireUsername },
      preValidation: member,
      schema: { params: idParams, body: readConversationBody, response: { 200: conversation } },
    },
    async (request) => {
      const user = requireUsername(request);
      const { id } = request.params;
      const membership = await chats.membership(user.id, id);
      let target: string | null;
      if (request.body.messageId) {
        if (!(await chats.hasMessage(id, request.body.messageId)))
          throw notFound("no such message in this conversation");
        target = request.body.messageId;
      } else {
        target = await chats.lastMessageId(id);
      }
      const now = nowIso();
      const moved = await chats.markRead(membership, target, now);
      if (moved) await frames.read(user.id, id, moved, now);
      await bus.pushUnreadCounts(user.id);
      return chats.view(user.id, id);
    },
  );

  /** Changes one member's own settings of a conversation and tells that user's other devices. */
  async function updateMember(userId: string, id: string, changes: Parameters<typeof chats.updateMember>[2]) {
    await chats.updateMember(userId, id, changes);
    bus.publish(userId, "conversation.updated", { conversationId: id });
    await bus.pushUnreadCounts(userId);
    return chats.view(userId, id);
  }
  const memberRoute = { schema: { params: idParams, response: { 200: conversation } } };

  app.put("/v1/conversations/:id/archive", memberRoute, (request) =>
    updateMember(requireUsername(request).id, request.params.id, { archived_at: nowIso() }),
  );
  app.delete("/v1/conversations/:id/archive", memberRoute, (request) =>
    updateMember(requireUsername(request).id, request.params.id, { archived_at: null }),
  );
  app.put(
    "/v1/conversations/:id/mute",
    { schema: { params: idParams, body: muteConversationBody, response: { 200: conversation } } },
    (request) => {
      const { duration } = request.body;
      const until = duration === "forever" ? MUTED_FOREVER : new Date(Date.now() + MUTE_MS[duration]).toISOString();
      return updateMember(requireUsername(request).id, request.params.id, { muted_until: until });
    },
  );
  app.delete("/v1/conversations/:id/mute", memberRoute, (request) =>
    updateMember(requireUsername(request).id, request.params.id, { muted_until: null }),
  );
  app.post("/v1/conversations/:id/tip-dismissed", memberRoute, (request) =>
    updateMember(requireUsername(request).id, request.params.id, { tip_dismissed_at: nowIso() }),
  );
}
