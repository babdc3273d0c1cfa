import { z } from "zod";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { notFound } from "../../http/errors";
import { requireUser } from "../../auth/session";
import { milestoneId, milestoneList, reachedMilestone } from "@quorvel/domain";
import { markMilestoneSeen, milestoneView, reachMilestones, upcoming } from "./service";

export function milestoneRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;

  app.get("/v1/me/milestones", { schema: { response: { 200: milestoneList } } }, async (request) => {
    const user = requireUser(request);
    const { rows, stats } = await reachMilestones(db, user.id);
    return { items: rows.map(milestoneView), upcoming: upcoming(stats, new Set(rows.map((r) => r.milestone))) };
  });

  app.post(
    "/v1/me/milestones/:id/seen",
    {
      config: { access: requireUser },
      schema: { params: z.object({ id: milestoneId }), response: { 200: reachedMilestone } },
    },
    async (request) => {
      const user = requireUser(request);
      const row = await markMilestoneSeen(db, user.id, request.params.id);
      if (!row) throw notFound("no such milestone reached");
      return milestoneView(row);
    },
  );
}
