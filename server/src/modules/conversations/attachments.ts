import type { MessagePhoto, PaymentQr } from "@quorvel/domain";
import type { DB } from "../../db/database";
import { ApiError } from "../../http/errors";
import { json } from "../../http/util";
import "./media-tables";

// What photo and payment messages carry, checked against what the sender owns.

/** The sender's uploaded, not yet sent photos of this conversation, in the order named. */
export async function photoRefs(
  db: DB,
  userId: string,
  conversationId: string,
  photoIds: string[],
): Promise<MessagePhoto[]> {
  const rows = await db
    .selectFrom("chat_photos")
    .select(["id", "width", "height"])
    .where("id", "in", photoIds)
    .where("conversation_id", "=", conversationId)
    .where("uploader_id", "=", userId)
    .where("message_id", "is", null)
    .execute();
  return photoIds.map((id, index) => {
    const row = rows.find((r) => r.id === id);
    if (!row)
      throw new ApiError(400, "validation_failed", "unknown photo or sent already", {
        issues: [{ path: `photoIds.${index}`, message: "unknown photo" }],
      });
    return { id: row.id, width: row.width, height: row.height };
  });
}

/**
 * A payment method of the sender as the message shows it. Only the fields needed to pay are
 * copied, so that later edits or deletion of the method do not change what was sent.
 */
export async function paymentQrOf(db: DB, userId: string, methodId: string): Promise<PaymentQr> {
  const row = await db
    .selectFrom("payment_methods")
    .select("data")
    .where("id", "=", methodId)
    .where("user_id", "=", userId)
    .executeTakeFirst();
  if (!row)
    throw new ApiError(400, "validation_failed", "not one of your payment methods", {
      issues: [{ path: "paymentMethodId", message: "unknown payment method" }],
    });
  const data = json<Record<string, unknown>>(row.data, {});
  const text = (v: unknown) => (typeof v === "string" && v ? v : null);
  return {
    type: text(data.type) ?? "other",
    account: text(data.account),
    accountName: text(data.accountName),
    label: text(data.bankName) ?? text(data.label),
  };
}
