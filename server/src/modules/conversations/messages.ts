import type { FastifyInstance, FastifyRequest } from "fastify";
import type { AppContext } from "../../context";
import { ApiError, conflict, notFound } from "../../http/errors";
import { nowIso, parse } from "../../http/util";
import { requireUsername } from "../../auth/session";
import { editMessageBody } from "@quorvel/domain";
import { messageView } from "./service";

/**
 * Editing and deleting one's own messages. A deleted message keeps its place (and its id,
 * which read markers point at) but loses its content; both changes move `updated_at`, so a
 * client catching up with `changedSince` learns of them.
 */
export function messageRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db, bus } = ctx;

  async function ownMessage(request: FastifyRequest) {
    const user = requireUsername(request);
    const { id } = request.params as { id: string };
    const message = await db.selectFrom("messages").selectAll().where("id", "=", id).executeTakeFirst();
    const member =
      message &&
      (await db
        .selectFrom("conversation_members")
        .select("other_user_id")
        .where("conversation_id", "=", message.conversation_id)
        .where("user_id", "=", user.id)
        .executeTakeFirst());
    if (!message || !member) throw notFound("no such message");
    if (message.sender_id !== user.id) throw new ApiError(403, "forbidden", "only the sender can change a message");
    if (message.deleted_at) throw conflict("the message was deleted");
    return { user, message, otherId: member.other_user_id };
  }

  const tell = (userIds: string[], type: string, data: Record<string, unknown>, at: string) => {
    for (const userId of userIds) bus.publish(userId, type, data, at);
  };

  app.patch("/v1/messages/:id", async (request) => {
    const { user, message, otherId } = await ownMessage(request);
    const { body } = parse(editMessageBody, request.body);
    if (message.kind !== "text" && message.kind !== "card") throw conflict("this message cannot be edited");
    const now = nowIso();
    const next = { ...message, body, edited_at: now, updated_at: now };
    await db
      .updateTable("messages")
      .set({ body, edited_at: now, updated_at: now })
      .where("id", "=", message.id)
      .execute();
    const view = messageView(next);
    tell([user.id, otherId], "message.updated", { conversationId: message.conversation_id, message: view }, now);
    return { message: view };
  });

  app.delete("/v1/messages/:id", async (request) => {
    const { user, message, otherId } = await ownMessage(request);
    const now = nowIso();
    const next = { ...message, body: null, payload: null, deleted_at: now, updated_at: now };
    await db
      .updateTable("messages")
      .set({ body: null, payload: null, deleted_at: now, updated_at: now })
      .where("id", "=", message.id)
      .execute();
    tell(
      [user.id, otherId],
      "message.deleted",
      { conversationId: message.conversation_id, messageId: message.id },
      now,
    );
    // A deleted message no longer counts as unread.
    await bus.pushUnreadCounts(otherId);
    return { message: messageView(next) };
  });
}
