// What the realtime channel does for chat: frames update the cached conversations, and the
// outbox sends what waits whenever the channel opens.
import type { RealtimePart } from "@/lib/realtime-parts";
import { applyChatFrame } from "./frames";
import { flushChatOutbox, startChatOutbox } from "./send";

let ownUserId: string | null = null;
let openConversation: (conversationId: string) => void = () => {};

/** How a notice opens a conversation; the layout hands in the router's way of getting there. */
export function setConversationOpener(open: (conversationId: string) => void): void {
  openConversation = open;
}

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
  applyFrame(queryClient, frame) {
    applyChatFrame(queryClient, frame);
    const userId = ownUserId;
    if (frame.type !== "message.created" || !userId) return;
    // Where the user was when the message arrived decides whether it is announced.
    const pathname = window.location.pathname;
    void import("./message-notices").then((notices) =>
      notices.announce(queryClient, frame, userId, pathname, openConversation),
    );
  },
  onReady: flushChatOutbox,
  start(queryClient, userId) {
    ownUserId = userId;
    const stop = startChatOutbox(queryClient, userId);
    return () => {
      ownUserId = null;
      stop();
    };
  },
};
