import { z } from "zod";
import type { AppContext } from "../../context";
import { ApiError, conflict, notFound } from "../../http/errors";
import type { App } from "../../http/schema";
import { requireUsername } from "../../auth/session";
import { editMessageBody, messageAnswer } from "@quorvel/domain";
import type { ConversationRepository } from "./repository";

const idParams = z.object({ id: z.string() });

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
}
