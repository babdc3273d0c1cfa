import { dealRecord, ratingInput, ratingPatch, ratingRecord, ratingReplyInput, userRatings } from "@quorvel/domain";
import { z } from "zod";
import { requireUsername } from "../../auth/session";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import type { Deals } from "../deals/service";
import { Ratings } from "./service";

const idParams = z.object({ id: z.string().max(64) });
const userParams = z.object({ username: z.string().max(64) });
const pageQuery = z.object({
  cursor: z.string().max(200).optional(),
  limit: z.coerce.number().int().min(1).max(100).default(30),
});

/** Rating a deal's other side, editing and answering ratings, and a user's public ratings. */
export function ratingRoutes(app: App, ctx: AppContext, deals: Deals): void {
  const ratings = new Ratings(ctx.db, deals);
  const writer = { access: requireUsername };
  app.post(
    "/v1/deals/:id/rating",
    { config: writer, schema: { params: idParams, body: ratingInput, response: { 200: dealRecord } } },
    (request) => ratings.rate(requireUsername(request).id, request.params.id, request.body),
  );
  app.patch(
    "/v1/ratings/:id",
    { config: writer, schema: { params: idParams, body: ratingPatch, response: { 200: ratingRecord } } },
    (request) => ratings.edit(requireUsername(request).id, request.params.id, request.body),
  );
  app.post(
    "/v1/ratings/:id/reply",
    { config: writer, schema: { params: idParams, body: ratingReplyInput, response: { 200: ratingRecord } } },
    (request) => ratings.reply(requireUsername(request).id, request.params.id, request.body.text),
  );
  // Public like the profile it belongs to.
  app.get(
    "/v1/users/:username/ratings",
    { schema: { params: userParams, querystring: pageQuery, response: { 200: userRatings } } },
    (request) => ratings.forUser(request.params.username, request.query.cursor, request.query.limit),
  );
}
