import multipart from "@fastify/multipart";
import {
  DEAL_LIST_TABS,
  DEAL_PHOTO_MAX_BYTES,
  DEAL_PHOTOS_PER_UPLOAD,
  type DealAction,
  dealAddressInput,
  dealCancelInput,
  dealComplaintInput,
  dealDeliveryInput,
  dealDetail,
  dealFeeInput,
  dealList,
  dealNoShowInput,
  dealRecord,
  dealReportInput,
  dealRescheduleInput,
  dealShippedInput,
  handoverCode,
  handoverCodeInput,
  handoverTokenInput,
} from "@quorvel/domain";
import type { FastifyRequest } from "fastify";
import { z } from "zod";
import { requireUser, requireUsername } from "../../auth/session";
import type { AppContext } from "../../context";
import { ApiError } from "../../http/errors";
import type { App } from "../../http/schema";
import { Handover } from "./handover";
import { DealPhotos } from "./photos";
import type { Deals } from "./service";
import { DealSideSteps } from "./side-steps";
import { shippingFeeSuggestions } from "./suggestions";

const idParams = z.object({ id: z.string().max(64) });
const photoParams = z.object({ id: z.string().max(64), photoId: z.string().max(64) });
const emptyBody = z.strictObject({}).optional();
const listQuery = z.object({
  tab: z.enum(DEAL_LIST_TABS).default("open"),
  cursor: z.string().max(200).optional(),
  limit: z.coerce.number().int().min(1).max(100).default(30),
});
const feeSuggestions = z.object({
  items: z.array(z.object({ courier: z.string().nullable(), fee: z.number(), otherRegion: z.boolean() })),
});

// Steps that take no input, by their path under /v1/deals/{id}.
const DIRECT_STEPS: Array<[string, DealAction]> = [
  ["confirm", "confirm"],
  ["reject", "reject"],
  ["undo", "undo"],
  ["paid", "paid"],
  ["payment-received", "payment_received"],
  ["received", "received"],
  ["met", "met"],
  ["at-spot", "at_spot"],
  ["cancel/accept", "accept_cancel"],
  ["cancel/decline", "decline_cancel"],
  ["reschedule/accept", "accept_reschedule"],
  ["reschedule/decline", "decline_reschedule"],
  ["no-payment", "no_payment"],
];

/** The files of a multipart upload in field `photo`. */
async function readPhotos(request: FastifyRequest): Promise<Buffer[]> {
  if (!request.isMultipart()) throw new ApiError(400, "validation_failed", "send the photos as multipart form data");
  const files: Buffer[] = [];
  for await (const part of request.parts()) {
    if (part.type !== "file") continue;
    const bytes = await part.toBuffer();
    if (part.fieldname === "photo") files.push(bytes);
  }
  if (!files.length) throw new ApiError(400, "validation_failed", "photo: at least one picture");
  return files;
}

/** Deals in progress, every step of them, the meetup handover and handover photos. */
export function dealRoutes(app: App, ctx: AppContext, deals: Deals): void {
  const side = new DealSideSteps(deals);
  const handover = new Handover(ctx.db, deals);
  const photos = new DealPhotos(ctx.db, deals);
  const reader = { access: requireUser };
  const writer = { access: requireUsername };
  const stepSchema = <B extends z.ZodType>(body: B) => ({
    config: writer,
    schema: { params: idParams, body, response: { 200: dealRecord } },
  });

  app.get(
    "/v1/me/deals",
    { config: reader, schema: { querystring: listQuery, response: { 200: dealList } } },
    (request) => deals.list(requireUser(request).id, request.query.tab, request.query.cursor, request.query.limit),
  );
  app.get("/v1/deals/:id", { config: reader, schema: { params: idParams, response: { 200: dealDetail } } }, (request) =>
    deals.detail(requireUser(request).id, request.params.id),
  );

  for (const [path, action] of DIRECT_STEPS)
    app.post(`/v1/deals/:id/${path}`, stepSchema(emptyBody), (request) =>
      deals.step(requireUsername(request).id, request.params.id, action),
    );

  app.post("/v1/deals/:id/delivery", stepSchema(dealDeliveryInput), (request) =>
    deals.step(requireUsername(request).id, request.params.id, "set_delivery", request.body),
  );
  app.post("/v1/deals/:id/shipping-fee", stepSchema(dealFeeInput), (request) =>
    deals.step(requireUsername(request).id, request.params.id, "set_fee", request.body),
  );
  app.post("/v1/deals/:id/shipped", stepSchema(dealShippedInput), (request) =>
    deals.step(requireUsername(request).id, request.params.id, "shipped", request.body),
  );
  app.put(
    "/v1/deals/:id/tracking",
    { config: writer, schema: { params: idParams, body: dealShippedInput, response: { 200: dealRecord } } },
    (request) => deals.updateTracking(requireUsername(request).id, request.params.id, request.body),
  );
  app.post("/v1/deals/:id/no-show", stepSchema(dealNoShowInput), (request) =>
    deals.step(requireUsername(request).id, request.params.id, "no_show", request.body),
  );
  app.post("/v1/deals/:id/reschedule", stepSchema(dealRescheduleInput), (request) =>
    deals.step(requireUsername(request).id, request.params.id, "reschedule", request.body),
  );
  // Without a reason this asks the other side to cancel; with one it cancels at once.
  app.post("/v1/deals/:id/cancel", stepSchema(dealCancelInput), async (request) => {
    const userId = requireUsername(request).id;
    const { reason } = request.body;
    if (reason) return deals.step(userId, request.params.id, "cancel", { reason });
    return deals.step(userId, request.params.id, "request_cancel");
  });
  app.post("/v1/deals/:id/report", stepSchema(dealReportInput), (request) =>
    side.report(requireUser(request).id, request.params.id, request.body),
  );
  app.post("/v1/deals/:id/not-as-described", stepSchema(dealComplaintInput), (request) =>
    side.complain(requireUsername(request).id, request.params.id, request.body),
  );
  app.post("/v1/deals/:id/address", stepSchema(dealAddressInput), (request) =>
    side.shareAddress(requireUsername(request).id, request.params.id, request.body.addressId),
  );
  app.get(
    "/v1/deals/:id/shipping-fee/suggestions",
    { config: reader, schema: { params: idParams, response: { 200: feeSuggestions } } },
    (request) => shippingFeeSuggestions(ctx.db, requireUser(request).id, request.params.id),
  );

  app.post(
    "/v1/deals/:id/qr",
    { config: writer, schema: { params: idParams, body: emptyBody, response: { 200: handoverCode } } },
    (request) => handover.issue(requireUsername(request).id, request.params.id),
  );
  app.post("/v1/deals/:id/qr/code", stepSchema(handoverCodeInput), (request) =>
    handover.confirmCode(requireUsername(request).id, request.params.id, request.body.code),
  );
  app.post(
    "/v1/deals/qr/confirm",
    { config: writer, schema: { body: handoverTokenInput, response: { 200: dealRecord } } },
    (request) => handover.confirmToken(requireUsername(request).id, request.body.token),
  );

  app.delete(
    "/v1/deals/:id/photos/:photoId",
    { config: writer, schema: { params: photoParams, response: { 200: dealRecord } } },
    (request) => photos.remove(requireUsername(request).id, request.params.id, request.params.photoId),
  );
  for (const size of ["thumb", "image"] as const)
    app.get(
      `/v1/deals/:id/photos/:photoId/${size}`,
      { config: reader, schema: { params: photoParams } },
      async (request, reply) => {
        const bytes = await photos.picture(requireUser(request).id, request.params.id, request.params.photoId, size);
        return reply.type("image/jpeg").header("cache-control", "private, max-age=86400").send(bytes);
      },
    );
  app.register(async (scoped) => {
    await scoped.register(multipart, {
      limits: {
        fileSize: DEAL_PHOTO_MAX_BYTES,
        files: DEAL_PHOTOS_PER_UPLOAD,
        fields: 2,
        parts: DEAL_PHOTOS_PER_UPLOAD + 2,
      },
    });
    const typed: App = scoped.withTypeProvider();
    typed.post(
      "/v1/deals/:id/photos",
      { config: writer, schema: { params: idParams, response: { 200: dealRecord } } },
      async (request) => photos.add(requireUsername(request).id, request.params.id, await readPhotos(request)),
    );
  });
}
