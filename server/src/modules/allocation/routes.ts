import { z } from "zod";
import { allocationApplied, allocationList, allocationSummary, dismissFillsBody } from "@quorvel/domain";
import type { AppContext } from "../../context";
import { type App, typedOnly } from "../../http/schema";
import { requireUser } from "../../auth/session";
import { dismissFills, keep, listSuggestions, summary, swap, swapAll } from "./service";

const idParams = z.object({ id: z.string().max(200) });
const signedIn = { access: requireUser };

/** "Upgrades": better copies for the pockets of binders that follow a collection. */
export function allocationRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;
  const owner = (request: Parameters<typeof requireUser>[0]) => requireUser(request).id;
  app.get("/v1/allocation", { config: signedIn, schema: { response: { 200: typedOnly(allocationList) } } }, (request) =>
    listSuggestions(db, owner(request)),
  );
  app.get("/v1/allocation/summary", { config: signedIn, schema: { response: { 200: allocationSummary } } }, (request) =>
    summary(db, owner(request)),
  );
  app.post(
    "/v1/allocation/suggestions/:id/keep",
    { config: signedIn, schema: { params: idParams, response: { 200: allocationApplied } } },
    (request) => keep(db, owner(request), request.params.id),
  );
  app.post(
    "/v1/allocation/suggestions/:id/swap",
    { config: signedIn, schema: { params: idParams, response: { 200: allocationApplied } } },
    (request) => swap(db, owner(request), request.params.id),
  );
  app.post(
    "/v1/allocation/swap-all",
    { config: signedIn, schema: { response: { 200: allocationApplied } } },
    (request) => swapAll(db, owner(request)),
  );
  app.post(
    "/v1/allocation/fills/dismiss",
    { config: signedIn, schema: { body: dismissFillsBody, response: { 200: allocationApplied } } },
    (request) => dismissFills(db, owner(request), request.body.slotIds),
  );
}
