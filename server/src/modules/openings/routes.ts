import { z } from "zod";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import {
  openingAutofill,
  openingAutofillBody,
  openingCreateBody,
  openingPage,
  openingPatchBody,
  openingPlaces,
  openingProducts,
  openingProductsQuery,
  openingRecord,
  openingStats,
  openingsQuery,
  ownedSealed,
  pullRates,
} from "@quorvel/domain";
import { OpeningService } from "./service";

const signedIn = { access: requireUser };
const idParams = z.object({ id: z.string().max(64) });
const setParams = z.object({ setId: z.string().max(64) });

export function openingRoutes(app: App, { db }: AppContext): void {
  const openings = new OpeningService(db);

  app.get(
    "/v1/openings",
    { config: signedIn, schema: { querystring: openingsQuery, response: { 200: openingPage } } },
    (request) => openings.list(requireUser(request).id, request.query),
  );

  app.post(
    "/v1/openings",
    { config: signedIn, schema: { body: openingCreateBody, response: { 201: openingRecord } } },
    async (request, reply) => {
      const answer = await openings.create(requireUser(request).id, request.body);
      reply.status(201);
      return answer;
    },
  );

  app.get("/v1/openings/owned-sealed", { config: signedIn, schema: { response: { 200: ownedSealed } } }, (request) =>
    openings.ownedSealed(requireUser(request).id),
  );

  app.get(
    "/v1/openings/products",
    { config: signedIn, schema: { querystring: openingProductsQuery, response: { 200: openingProducts } } },
    (request) => {
      requireUser(request);
      return openings.products(request.query);
    },
  );

  app.get("/v1/openings/places", { config: signedIn, schema: { response: { 200: openingPlaces } } }, (request) =>
    openings.places(requireUser(request).id),
  );

  app.get("/v1/openings/stats", { config: signedIn, schema: { response: { 200: openingStats } } }, (request) =>
    openings.stats(requireUser(request).id),
  );

  app.get(
    "/v1/openings/rates/:setId",
    { config: signedIn, schema: { params: setParams, response: { 200: pullRates } } },
    (request) => {
      requireUser(request);
      return openings.rates(request.params.setId);
    },
  );

  app.post(
    "/v1/openings/autofill",
    { config: signedIn, schema: { body: openingAutofillBody, response: { 200: openingAutofill } } },
    (request) => openings.autofill(requireUser(request).id, request.body),
  );

  app.get(
    "/v1/openings/:id",
    { config: signedIn, schema: { params: idParams, response: { 200: openingRecord } } },
    (request) => openings.detail(requireUser(request).id, request.params.id),
  );

  app.patch(
    "/v1/openings/:id",
    { config: signedIn, schema: { params: idParams, body: openingPatchBody, response: { 200: openingRecord } } },
    (request) => openings.patch(requireUser(request).id, request.params.id, request.body),
  );

  app.delete(
    "/v1/openings/:id",
    { config: signedIn, schema: { params: idParams, response: { 200: z.object({ deleted: z.boolean() }) } } },
    (request) => openings.remove(requireUser(request).id, request.params.id),
  );
}
