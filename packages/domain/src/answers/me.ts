import { z } from "zod";
import { cursorPage, isoDateTime, itemList } from "./common";

// The signed-in user's own records (/v1/me/...) beside the session record in `api.ts`.

/** One of a user's own records (address, payment method, meetup spot, alert): its fields and these. */
export const ownedRecord = z.looseObject({
  id: z.string(),
  isDefault: z.boolean().optional(),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
});
export type OwnedRecord = z.infer<typeof ownedRecord>;
export const ownedList = itemList(ownedRecord);

/** A settings record (notification, alert, trade, chat): every field, defaults filled in. */
export const settingsValues = z.record(z.string(), z.unknown());

export const usernameAvailability = z.object({
  username: z.string(),
  available: z.boolean(),
  valid: z.boolean(),
  reason: z.string().optional(),
});

export const notificationRecord = z.object({
  id: z.string(),
  type: z.string(),
  data: z.record(z.string(), z.unknown()),
  readAt: isoDateTime.nullable(),
  createdAt: isoDateTime,
});
export type NotificationRecord = z.infer<typeof notificationRecord>;
export const notificationPage = cursorPage(notificationRecord);
export type NotificationPage = z.infer<typeof notificationPage>;

export const blockedUser = z.object({
  userId: z.string(),
  username: z.string().nullable(),
  name: z.string(),
  blockedAt: isoDateTime,
});
export const blockList = itemList(blockedUser);
export const blockAnswer = z.object({ blocked: z.boolean() });

export const referralRecorded = z.object({ recorded: z.literal(true) });
export const referralList = z.object({
  tag: z.string().nullable(),
  count: z.number().int(),
  items: z.array(z.object({ username: z.string().nullable(), createdAt: isoDateTime })),
});

export const exportRecord = z.object({
  id: z.string(),
  status: z.string(),
  createdAt: isoDateTime,
  readyAt: isoDateTime.nullable(),
  size: z.number().nullable(),
  url: z.string(),
});
export type ExportRecord = z.infer<typeof exportRecord>;
export const exportList = itemList(exportRecord);

export const deletionAnswer = z.object({ deletionScheduledAt: isoDateTime.nullable() });
