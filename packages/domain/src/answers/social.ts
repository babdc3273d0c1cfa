import { z } from "zod";
import { cursorPage, isoDateTime, itemList } from "./common";

// ---------------------------------------------------------------------------------------
// Conversations and messages (/v1/conversations, /v1/messages)

/** A card shown in a message: the catalogue item and, when offered from a collection, the copy. */
export const cardRef = z.object({
  itemId: z.string(),
  copyId: z.string().nullable(),
  name: z.string(),
  number: z.string().nullable(),
  setId: z.string(),
  language: z.string(),
  variant: z.string().nullable(),
  condition: z.string().nullable(),
});
export type CardRef = z.infer<typeof cardRef>;

export const messageReaction = z.object({ emoji: z.string(), count: z.number().int(), userIds: z.array(z.string()) });
export const messagePhoto = z.object({ id: z.string(), width: z.number().int(), height: z.number().int() });
export type MessagePhoto = z.infer<typeof messagePhoto>;
/** A payment method as a message shows it: enough to pay, nothing of the sender's other data. */
export const paymentQr = z.object({
  type: z.string(),
  account: z.string().nullable(),
  accountName: z.string().nullable(),
  label: z.string().nullable(),
});
export type PaymentQr = z.infer<typeof paymentQr>;

export const chatMessage = z.object({
  id: z.string(),
  conversationId: z.string(),
  senderId: z.string(),
  kind: z.string(),
  body: z.string().nullable(),
  cards: z.array(cardRef),
  replyToId: z.string().nullable(),
  clientId: z.string().nullable(),
  reactions: z.array(messageReaction),
  photos: z.array(messagePhoto).default([]),
  paymentQr: paymentQr.nullable().default(null),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
  editedAt: isoDateTime.nullable(),
  deletedAt: isoDateTime.nullable(),
  /** The proposal a `proposal` message shows. */
  proposalId: z.string().optional(),
});
export type ChatMessage = z.infer<typeof chatMessage>;

export const messagePreview = z.object({
  id: z.string(),
  senderId: z.string(),
  kind: z.string(),
  body: z.string().nullable(),
  cardCount: z.number().int(),
  createdAt: isoDateTime,
  deletedAt: isoDateTime.nullable(),
});

export const conversation = z.object({
  id: z.string(),
  kind: z.string(),
  offerId: z.string().nullable(),
  role: z.enum(["buyer", "seller"]).nullable(),
  otherUser: z.object({
    id: z.string(),
    username: z.string().nullable(),
    name: z.string().nullable(),
    online: z.boolean().nullable(),
    lastActiveAt: isoDateTime.nullable(),
  }),
  lastMessage: messagePreview.nullable(),
  lastMessageAt: isoDateTime.nullable(),
  unreadCount: z.number().int(),
  archived: z.boolean(),
  archivedAt: isoDateTime.nullable(),
  muted: z.boolean(),
  mutedUntil: isoDateTime.nullable(),
  lastReadMessageId: z.string().nullable(),
  otherRead: z.object({ messageId: z.string(), at: isoDateTime.nullable() }).nullable(),
  otherDeliveredMessageId: z.string().nullable(),
  blocked: z.boolean(),
  canSend: z.boolean(),
  tipDismissed: z.boolean(),
  createdAt: isoDateTime,
});
export type Conversation = z.infer<typeof conversation>;

export const conversationPage = cursorPage(conversation);
export type ConversationPage = z.infer<typeof conversationPage>;
export const openConversationAnswer = z.object({ conversation, created: z.boolean() });

/** A page of messages, newest first; a backfill also carries older messages changed since. */
export const messagePage = z.object({
  items: z.array(chatMessage),
  changed: z.array(chatMessage),
  hasMore: z.boolean(),
  nextCursor: z.string().nullable(),
});
export type MessagePage = z.infer<typeof messagePage>;
export const messageAnswer = z.object({ message: chatMessage });
export const photoUploadAnswer = z.object({ photo: messagePhoto });
export const conversationPhotoList = z.object({
  items: z.array(
    messagePhoto.extend({ messageId: z.string().nullable(), senderId: z.string(), createdAt: isoDateTime }),
  ),
});
export const reactionAnswer = z.object({ reactions: z.array(messageReaction) });

// ---------------------------------------------------------------------------------------
// Badges and milestones (/v1/badges, /v1/me/milestones)

export const earnedBadge = z.object({
  id: z.string(),
  badge: z.string(),
  name: z.string(),
  description: z.string().nullable(),
  earnedAt: isoDateTime,
  seenAt: isoDateTime.nullable(),
});
export type EarnedBadge = z.infer<typeof earnedBadge>;
export const badgeList = itemList(earnedBadge);

export const reachedMilestone = z.object({
  id: z.string(),
  milestone: z.string(),
  threshold: z.number(),
  value: z.number(),
  hue: z.number().nullable(),
  reachedAt: isoDateTime,
  seenAt: isoDateTime.nullable(),
});
export type ReachedMilestone = z.infer<typeof reachedMilestone>;
export const upcomingMilestone = z.object({ milestone: z.string(), threshold: z.number(), value: z.number() });
export const milestoneList = z.object({ items: z.array(reachedMilestone), upcoming: z.array(upcomingMilestone) });
export type MilestoneList = z.infer<typeof milestoneList>;
