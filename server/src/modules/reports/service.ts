import type { DB } from "../../db/database";
import { ApiError } from "../../http/errors";
import { newId, nowIso } from "../../http/util";

/**
 * Files a report for staff. One report per reporter and target, so that repeating it adds no
 * weight; the caller has checked that the reporter can see the target.
 */
export async function fileReport(
  db: DB,
  report: { reporterId: string; targetType: string; targetId: string; reason: string; note?: string | null },
): Promise<{ id: string; status: "open" }> {
  const id = newId();
  const stored = await db
    .insertInto("reports")
    .values({
      id,
      reporter_id: report.reporterId,
      target_type: report.targetType,
      target_id: report.targetId,
      reason: report.reason,
      note: report.note || null,
      status: "open",
      created_at: nowIso(),
    })
    .onConflict((oc) => oc.columns(["reporter_id", "target_type", "target_id"]).doNothing())
    .executeTakeFirst();
  if (!stored?.numInsertedOrUpdatedRows) throw new ApiError(409, "already_reported", "you already reported this");
  return { id, status: "open" };
}
