import type { FastifyInstance } from "fastify";
import type { AppContext } from "../../context";
import { nowIso, parse } from "../../http/util";
import { requireUser } from "../../auth/session";
import { badgesSeenBody } from "@quorvel/domain";
import { awardBadges, badgeView } from "./service";
import { reachMilestones } from "../milestones/service";
import { collectionStats } from "./stats";

// Writes after which badges and milestones may have been earned. Looking after the answer
// keeps the inventory code unaware of badges and never slows a write down.
const EARNING_WRITES = /^\/v1\/(inventory|imports|conversations)\//;

export function badgeRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;

  app.addHook("onResponse", async (request, reply) => {
    if (request.method === "GET" || reply.statusCode >= 400 || !request.auth || !EARNING_WRITES.test(request.url))
      return;
    const userId = request.auth.user.id;
    try {
      const stats = await collectionStats(db, userId);
      await awardBadges(db, userId, stats);
      await reachMilestones(db, userId, stats);
    } catch (err) {
      // The next read of the badges awards whatever this missed.
      request.log.warn({ err }, "awarding badges failed");
    }
  });

  app.get("/v1/badges", async (request) => {
    const user = requireUser(request);
    return { items: (await awardBadges(db, user.id)).map(badgeView) };
  });

  app.get("/v1/badges/unseen", async (request) => {
    const user = requireUser(request);
    return { items: (await awardBadges(db, user.id)).filter((b) => !b.seen_at).map(badgeView) };
  });

  app.post("/v1/badges/seen", async (request) => {
    const user = requireUser(request);
    const { ids } = parse(badgesSeenBody, request.body);
    const result = await db
      .updateTable("user_badges")
      .set({ seen_at: nowIso() })
      .where("user_id", "=", user.id)
      .where("badge", "in", ids)
      .where("seen_at", "is", null)
      .executeTakeFirst();
    return { updated: Number(result.numUpdatedRows) };
  });
}
