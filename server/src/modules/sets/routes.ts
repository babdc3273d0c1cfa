import { z } from "zod";
import {
  closestCompletions as closestAnswer,
  closestQuery,
  missingWishlistAnswer,
  missingWishlistBody,
  setGoalBody,
  setMissing as setMissingAnswer,
  setProgress as setProgressAnswer,
  setProgressQuery,
} from "@quorvel/domain";
import type { AppContext } from "../../context";
import { type App, typedOnly } from "../../http/schema";
import { requireUser } from "../../auth/session";
import { closestCompletions, setGoal, setMissing, setProgress, wishlistMissing } from "./service";

const idParams = z.object({ id: z.string().max(64) });
const signedIn = { access: requireUser };

/** Set progress, missing cards, set goals and the closest completions. */
export function setRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;
  const owner = (request: Parameters<typeof requireUser>[0]) => requireUser(request).id;
  app.get(
    "/v1/sets/:id/progress",
    {
      config: signedIn,
      schema: { params: idParams, querystring: setProgressQuery, response: { 200: setProgressAnswer } },
    },
    (request) => setProgress(db, owner(request), request.params.id, request.query.level),
  );
  app.get(
    "/v1/sets/:id/missing",
    {
      config: signedIn,
      schema: { params: idParams, querystring: setProgressQuery, response: { 200: typedOnly(setMissingAnswer) } },
    },
    (request) => setMissing(db, owner(request), request.params.id, request.query.level),
  );
  app.post(
    "/v1/sets/:id/goal",
    { config: signedIn, schema: { params: idParams, body: setGoalBody, response: { 200: setProgressAnswer } } },
    (request) => setGoal(db, owner(request), request.params.id, request.body.level),
  );
  app.post(
    "/v1/sets/:id/missing-wishlist",
    {
      config: signedIn,
      schema: { params: idParams, body: missingWishlistBody, response: { 200: missingWishlistAnswer } },
    },
    (request) => wishlistMissing(db, owner(request), request.params.id, request.body),
  );
  app.get(
    "/v1/completion/closest",
    { config: signedIn, schema: { querystring: closestQuery, response: { 200: closestAnswer } } },
    (request) => closestCompletions(db, owner(request), request.query.limit),
  );
}
