import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import { badgeList, badgesSeenBody, updatedAnswer } from "@quorvel/domain";
import { awardBadges, badgeView, markBadgesSeen } from "./service";
import { reachMilestones } from "../milestones/service";
import { collectionStats } from "./stats";

// Writes after which badges and milestones may have been earned. Looking after the answer
// keeps the inventory code unaware of badges and never slows a write down.
const EARNING_WRITES = /^\/v1\/(inventory|imports|conversations)\//;

export function badgeRoutes(app: App, ctx: AppContext): void {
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

  app.get("/v1/badges", { schema: { response: { 200: badgeList } } }, async (request) => {
    const user = requireUser(request);
    return { items: (await awardBadges(db, user.id)).map(badgeView) };
  });

  app.get("/v1/badges/unseen", { schema: { response: { 200: badgeList } } }, async (request) => {
    const user = requireUser(request);
    return { items: (await awardBadges(db, user.id)).filter((b) => !b.seen_at).map(badgeView) };
  });

  app.post(
    "/v1/badges/seen",
    { config: { access: requireUser }, schema: { body: badgesSeenBody, response: { 200: updatedAnswer } } },
    async (request) => {
      const user = requireUser(request);
      return { updated: await markBadgesSeen(db, user.id, request.body.ids) };
    },
  );
}
