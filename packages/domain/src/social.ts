import { z } from "zod";
import { currencyCode } from "./money";
import { DEFAULT_PAGE_LIMIT } from "./inputs";

// Inputs and vocabularies of badges, milestones, support costs and conversations, shared by
// the web client and the server families that take them.

// ---------------------------------------------------------------------------------------
// Badges: earned once from what a collector does, kept forever after.

// Collection sizes of 100 cards and more, and the account's first year, are milestones
// rather than badges, so that one event is never celebrated twice.
export const BADGES = [
  "first_copy",
  "copies_10",
  "first_sealed",
  "first_graded",
  "languages_3",
  "first_set",
  "sets_5",
  "first_conversation",
] as const;
export type Badge = (typeof BADGES)[number];

/** Marks earned badges as seen; unknown or unearned ids are ignored, so a stale list is harmless. */
export const badgesSeenBody = z.strictObject({ ids: z.array(z.string().min(1).max(40)).min(1).max(100) });

export const milestoneId = z.string().min(1).max(40);

// ---------------------------------------------------------------------------------------
// Support: the running costs that optional tips pay for, and the tip prompt.

export const COST_PERIODS = ["month", "year", "once"] as const;
export const SUPPORT_PROMPT_ACTIONS = ["later", "never"] as const;

const costFields = {
  label: z.string().trim().min(1).max(120),
  amount: z.number().positive().max(1_000_000).multipleOf(0.01),
  currency: currencyCode,
  period: z.enum(COST_PERIODS),
  note: z.string().trim().max(500).nullable(),
};
export const supportCostBody = z.strictObject({ ...costFields, note: costFields.note.optional() });
export const supportCostPatch = z
  .strictObject(costFields)
  .partial()
  .refine((p) => Object.keys(p).length > 0, "nothing to change");
export const supportPromptBody = z.strictObject({ action: z.enum(SUPPORT_PROMPT_ACTIONS) });

// ---------------------------------------------------------------------------------------
// Conversations

export const CONVERSATION_FILTERS = ["all", "unread", "buying", "selling", "trades", "archived"] as const;
export const MESSAGE_MAX_LENGTH = 4000;
/** The page size the chat screens ask for; the server's default is the usual 30. */
export const MESSAGE_PAGE_LIMIT = 50;
export const MAX_CARDS_PER_MESSAGE = 20;
export const MUTE_DURATIONS = ["1h", "8h", "24h", "7d", "forever"] as const;
export const TYPING_LIFETIME_MS = 6000;
export const REACTIONS = ["👍", "❤️", "😂", "😮", "😢", "🔥"] as const;
export type Reaction = (typeof REACTIONS)[number];
export const CHAT_PHOTO_MAX_BYTES = 10_485_760;
export const CHAT_PHOTO_TYPES = ["image/jpeg", "image/png", "image/webp", "image/heic", "image/heif"] as const;
export const MAX_PHOTOS_PER_MESSAGE = 10;

export const conversationListQuery = z.object({
  filter: z.enum(CONVERSATION_FILTERS).default("all"),
  q: z.string().trim().max(100).optional(),
  cursor: z.string().max(200).optional(),
  limit: z.coerce.number().int().min(1).max(100).default(DEFAULT_PAGE_LIMIT),
});

export const openConversationBody = z.strictObject({
  username: z
    .string()
    .trim()
    .min(1)
    .max(40)
    .transform((v) => v.replace(/^@/, "").toLowerCase()),
});

// Message ids are opaque texts that sort in the order the messages were written.
const messageRef = z.string().min(1).max(40);
const isoTime = z.iso.datetime({ offset: true });

export const messageListQuery = z
  .object({
    before: messageRef.optional(),
    after: messageRef.optional(),
    cursor: messageRef.optional(),
    changedSince: isoTime.optional(),
    limit: z.coerce.number().int().min(1).max(100).default(DEFAULT_PAGE_LIMIT),
  })
  .refine((q) => !(q.after && (q.before || q.cursor)), {
    message: "after cannot be combined with before",
    path: ["after"],
  })
  .refine((q) => !q.changedSince || q.after, { message: "changedSince needs after", path: ["changedSince"] });

const clientId = z.string().regex(/^[A-Za-z0-9-]{8,64}$/, "a client id of 8 to 64 letters, digits or dashes");
const messageBody = z.string().trim().min(1).max(MESSAGE_MAX_LENGTH);

export const sendMessageBody = z.discriminatedUnion("kind", [
  z.strictObject({
    kind: z.literal("text"),
    clientId: clientId.optional(),
    body: messageBody,
    replyToId: messageRef.optional(),
  }),
  z.strictObject({
    kind: z.literal("card"),
    clientId: clientId.optional(),
    cards: z
      .array(z.strictObject({ itemId: z.string().min(1).max(80), copyId: z.string().min(1).max(64).optional() }))
      .min(1)
      .max(MAX_CARDS_PER_MESSAGE),
    body: messageBody.optional(),
  }),
  z.strictObject({
    kind: z.literal("photos"),
    clientId: clientId.optional(),
    photoIds: z.array(z.string().min(1).max(64)).min(1).max(MAX_PHOTOS_PER_MESSAGE),
    body: messageBody.optional(),
  }),
  z.strictObject({
    kind: z.literal("payment_qr"),
    clientId: clientId.optional(),
    /** One of the sender's saved payment methods; its details travel in the message. */
    paymentMethodId: z.string().min(1).max(64),
  }),
]);
/** A body without `kind` is a text message, the common case. */
export const sendMessageInput = z.preprocess(
  (v) => (v && typeof v === "object" && !("kind" in v) ? { ...v, kind: "text" } : v),
  sendMessageBody,
);
export type SendMessageInput = z.infer<typeof sendMessageBody>;

export const editMessageBody = z.strictObject({ body: messageBody });
export const readConversationBody = z.strictObject({ messageId: messageRef.optional() });
export const reactionBody = z.strictObject({ emoji: z.enum(REACTIONS) });
export const muteConversationBody = z.strictObject({ duration: z.enum(MUTE_DURATIONS) });
