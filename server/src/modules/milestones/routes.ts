import type { FastifyInstance } from "fastify";
import type { AppContext } from "../../context";
import { notFound } from "../../http/errors";
import { nowIso, parse } from "../../http/util";
import { requireUser } from "../../auth/session";
import { milestoneId } from "@quorvel/domain";
import { milestoneView, reachMilestones, upcoming } from "./service";

export function milestoneRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;

  app.get("/v1/me/milestones", async (request) => {
    const user = requireUser(request);
    const { rows, stats } = await reachMilestones(db, user.id);
    return { items: rows.map(milestoneView), upcoming: upcoming(stats, new Set(rows.map((r) => r.milestone))) };
  });

  app.post("/v1/me/milestones/:id/seen", async (request) => {
    const user = requireUser(request);
    const id = parse(milestoneId, (request.params as { id: string }).id);
    const row = await db
      .selectFrom("user_milestones")
      .selectAll()
      .where("user_id", "=", user.id)
      .where("milestone", "=", id)
      .executeTakeFirst();
    if (!row) throw notFound("no such milestone reached");
    // Seeing it again keeps the first time.
    if (!row.seen_at) {
      row.seen_at = nowIso();
      await db
        .updateTable("user_milestones")
        .set({ seen_at: row.seen_at })
        .where("user_id", "=", user.id)
        .where("milestone", "=", id)
        .execute();
    }
    return milestoneView(row);
  });
}
