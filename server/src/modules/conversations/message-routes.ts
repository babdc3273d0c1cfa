import { z } from "zod";
import type { AppContext } from "../../context";
import { ApiError, conflict, notFound } from "../../http/errors";
import type { App } from "../../http/schema";
import { requireUsername } from "../../auth/session";
import {
  contentReportReason,
  editMessageBody,
  messageAnswer,
  reactionAnswer,
  reactionBody,
  reportCreated,
} from "@quorvel/domain";
import { nowIso } from "../../http/util";
import { fileReport } from "../reports/service";
import type { ConversationRepository } from "./repository";
import { blockedBetween } from "./service";

const idParams = z.object({ id: z.string() });
const messageReport = z
  .strictObject({ reason: contentReportReason, note: z.string().trim().max(1000).optional() })
  .refine((r) => r.reason !== "other" || !!r.note, { message: "note required for other", path: ["note"] });

/**
 * Editing and deleting one's own messages. A deleted message keeps its place (and its id,
 * which read markers point at) but loses its content; both changes move `updated_at`, so a
 * client catching up with `changedSince` learns of them.
 */
export function messageRoutes(app: App, ctx: AppContext, chats: ConversationRepository): void {
  const { bus } = ctx;

  async function ownMessage(userId: string, messageId: string) {
    const found = await chats.ownMessage(userId, messageId);
    if (!found) throw notFound("no such message");
    if (found.message.sender_id !== userId)
      throw new ApiError(403, "forbidden", "only the sender can change a message");
    if (found.message.deleted_at) throw conflict("the message was deleted");
    return found;
  }

  const tell = (userIds: string[], type: string, data: Record<string, unknown>, at: string) => {
    for (const userId of userIds) bus.publish(userId, type, data, at);
  };

  app.patch(
    "/v1/messages/:id",
    {
      config: {
        // The message is looked up before the edit is checked, as it always was.
        access: async (request) => ownMessage(requireUsername(request).id, idParams.parse(request.params).id),
      },
      schema: { params: idParams, body: editMessageBody, response: { 200: messageAnswer } },
    },
    async (request) => {
      const user = requireUsername(request);
      const { message, otherId } = await ownMessage(user.id, request.params.id);
      if (message.kind !== "text" && message.kind !== "card") throw conflict("this message cannot be edited");
      const view = await chats.editMessage(message, request.body.body);
      tell(
        [user.id, otherId],
        "message.updated",
        { conversationId: message.conversation_id, message: view },
        view.updatedAt,
      );
      return { message: view };
    },
  );

  app.delete(
    "/v1/messages/:id",
    { schema: { params: idParams, response: { 200: messageAnswer } } },
    async (request) => {
      const user = requireUsername(request);
      const { message, otherId } = await ownMessage(user.id, request.params.id);
      const view = await chats.deleteMessage(message);
      tell(
        [user.id, otherId],
        "message.deleted",
        { conversationId: message.conversation_id, messageId: message.id },
        view.updatedAt,
      );
      // A deleted message no longer counts as unread.
      await bus.pushUnreadCounts(otherId);
      return { message: view };
    },
  );

  /** A message of a conversation the user is in, not deleted: what reactions and reports act on. */
  async function memberMessage(userId: string, messageId: string) {
    const found = await chats.ownMessage(userId, messageId);
    if (!found) throw notFound("no such message");
    if (found.message.deleted_at) throw conflict("the message was deleted");
    return found;
  }

  /** Sets or clears the user's one reaction to a message and tells both members. */
  async function react(userId: string, messageId: string, emoji: string | null) {
    const { message, otherId } = await memberMessage(userId, messageId);
    if (emoji && (await blockedBetween(ctx.db, userId, otherId)))
      throw new ApiError(403, "blocked", "you cannot message this user");
    const now = nowIso();
    await ctx.db.transaction().execute(async (trx) => {
      if (emoji)
        await trx
          .insertInto("message_reactions")
          .values({ message_id: message.id, user_id: userId, emoji, created_at: now })
          .onConflict((oc) => oc.columns(["message_id", "user_id"]).doUpdateSet({ emoji, created_at: now }))
          .execute();
      else
        await trx
          .deleteFrom("message_reactions")
          .where("message_id", "=", message.id)
          .where("user_id", "=", userId)
          .execute();
      // A reaction changes the message for a client catching up with `changedSince`.
      await trx.updateTable("messages").set({ updated_at: now }).where("id", "=", message.id).execute();
    });
    tell(
      [userId, otherId],
      "reaction.changed",
      { conversationId: message.conversation_id, messageId: message.id, userId, emoji },
      now,
    );
    return { reactions: (await chats.reactionsOf([message.id])).get(message.id) ?? [] };
  }

  app.put(
    "/v1/messages/:id/reaction",
    {
      config: { access: requireUsername },
      schema: { params: idParams, body: reactionBody, response: { 200: reactionAnswer } },
    },
    (request) => react(requireUsername(request).id, request.params.id, request.body.emoji),
  );
  app.delete(
    "/v1/messages/:id/reaction",
    { config: { access: requireUsername }, schema: { params: idParams, response: { 200: reactionAnswer } } },
    (request) => react(requireUsername(request).id, request.params.id, null),
  );

  app.post(
    "/v1/messages/:id/report",
    {
      config: { access: requireUsername },
      schema: { params: idParams, body: messageReport, response: { 201: reportCreated } },
    },
    async (request, reply) => {
      const user = requireUsername(request);
      const { message } = await memberMessage(user.id, request.params.id);
      if (message.sender_id === user.id)
        throw new ApiError(400, "validation_failed", "you cannot report your own message");
      const created = await fileReport(ctx.db, {
        reporterId: user.id,
        targetType: "message",
        targetId: message.id,
        reason: request.body.reason,
        note: request.body.note,
      });
      return reply.status(201).send(created);
    },
  );
}
