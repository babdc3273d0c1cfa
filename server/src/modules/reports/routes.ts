import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUsername } from "../../auth/session";
import { ApiError, notFound } from "../../http/errors";
import { fileReport } from "./service";
import { contentReport, REPORT_TARGET_TYPES, reportCreated } from "@quorvel/domain";
import { visibleOffer } from "../offers/service";

type TargetType = (typeof REPORT_TARGET_TYPES)[number];
const isTargetType = (v: string): v is TargetType => (REPORT_TARGET_TYPES as readonly string[]).includes(v);

/**
 * Reports of offers, users and messages, kept for staff. A report names something the reporter
 * can see; one report per reporter and target, so that repeating it adds no weight.
 */
export function reportRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;

  async function assertVisible(userId: string, type: TargetType, id: string): Promise<void> {
    if (type === "offer") {
      await visibleOffer(db, id, userId);
      return;
    }
    if (type === "user") {
      const user = await db.selectFrom("users").select("id").where("id", "=", id).executeTakeFirst();
      if (!user || user.id === userId) throw notFound("no such user");
      return;
    }
    // A message can be reported by the members of its conversation only.
    const message = await db
      .selectFrom("messages")
      .innerJoin("conversation_members", "conversation_members.conversation_id", "messages.conversation_id")
      .select("messages.id")
      .where("messages.id", "=", id)
      .where("conversation_members.user_id", "=", userId)
      .executeTakeFirst();
    if (!message) throw notFound("no such message");
  }

  app.post(
    "/v1/reports",
    { config: { access: requireUsername }, schema: { body: contentReport, response: { 201: reportCreated } } },
    async (request, reply) => {
      const user = requireUsername(request);
      const { targetType, targetId, reason, note } = request.body;
      if (!isTargetType(targetType))
        throw new ApiError(400, "validation_failed", "unknown target type", {
          issues: [{ path: "targetType", message: `one of ${REPORT_TARGET_TYPES.join(", ")}` }],
        });
      await assertVisible(user.id, targetType, targetId);
      const created = await fileReport(db, { reporterId: user.id, targetType, targetId, reason, note });
      return reply.status(201).send(created);
    },
  );
}
