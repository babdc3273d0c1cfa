// What the realtime channel does for chat: frames update the cached conversations, and the
// outbox sends what waits whenever the channel opens.
import type { RealtimePart } from "@/lib/realtime-parts";
import { applyChatFrame } from "./frames";
import { flushChatOutbox, startChatOutbox } from "./send";

export const chatRealtimePart: RealtimePart = {
  frameTypes: [
    "message.created",
    "message.updated",
    "message.deleted",
    "reaction.changed",
    "conversation.read",
    "conversation.delivered",
    "conversation.updated",
  ],
  applyFrame: applyChatFrame,
  onReady: flushChatOutbox,
  start: startChatOutbox,
};
