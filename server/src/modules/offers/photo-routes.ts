import path from "node:path";
import multipart from "@fastify/multipart";
import type { FastifyRequest } from "fastify";
import { z } from "zod";
import {
  MAX_OFFER_PHOTOS,
  OFFER_PHOTO_MAX_BYTES,
  OFFER_PHOTO_TYPES,
  offerPhotoOrder,
  offerRecord,
} from "@quorvel/domain";
import { requireUsername } from "../../auth/session";
import type { AppContext } from "../../context";
import { ApiError, notFound } from "../../http/errors";
import type { App } from "../../http/schema";
import type { Notifier } from "../notifications/service";
import { decodePhoto, type DecodedPhoto, OfferPhotos, PhotoFiles } from "./photos";
import { offerRecord as recordOf, visibleOffer } from "./service";

const idParams = z.object({ id: z.string().max(64) });
const photoParams = z.object({ id: z.string().max(64), photoId: z.string().max(64) });
const ACCEPTED_TYPES: ReadonlySet<string> = new Set(OFFER_PHOTO_TYPES);

const tooLarge = () =>
  new ApiError(413, "payload_too_large", `a photo is at most ${OFFER_PHOTO_MAX_BYTES} bytes`, {
    limit: OFFER_PHOTO_MAX_BYTES,
  });

/**
 * The photos of a multipart request (file fields `photos`), each checked against the type
 * limit as sent and then by decoding. A photo over the size limit or of another type fails
 * the whole upload, so that the seller never ends up with half of what they chose.
 */
async function readPhotos(request: FastifyRequest): Promise<DecodedPhoto[]> {
  if (!request.isMultipart())
    throw new ApiError(400, "validation_failed", "send the photos as multipart form data in the field photos");
  const photos: DecodedPhoto[] = [];
  try {
    for await (const part of request.parts()) {
      if (part.type !== "file") continue;
      if (part.fieldname !== "photos" && part.fieldname !== "photo") {
        await part.toBuffer();
        continue;
      }
      if (!ACCEPTED_TYPES.has(part.mimetype)) {
        await part.toBuffer();
        throw new ApiError(415, "unsupported_photo_type", "photos are JPEG, PNG, WebP, HEIC or HEIF images", {
          file: part.filename,
          types: OFFER_PHOTO_TYPES,
        });
      }
      const bytes = await part.toBuffer();
      photos.push(await decodePhoto(bytes, part.filename));
    }
  } catch (err) {
    const code = (err as { code?: string }).code;
    if (code === "FST_REQ_FILE_TOO_LARGE") throw tooLarge();
    if (code === "FST_FILES_LIMIT")
      throw new ApiError(409, "too_many_photos", `an offer holds at most ${MAX_OFFER_PHOTOS} photos`, {
        limit: MAX_OFFER_PHOTOS,
      });
    throw err;
  }
  if (!photos.length) throw new ApiError(400, "validation_failed", "photos: at least one photo");
  return photos;
}

/** Photos of an offer: the seller adds, removes and orders them; anyone who sees the offer sees them. */
export function offerPhotoRoutes(app: App, ctx: AppContext, notifier: Notifier): void {
  const { db } = ctx;
  const files = new PhotoFiles(path.join(ctx.config.dataDir, "offer-photos"));
  const photos = new OfferPhotos(db, files);
  const writer = { access: requireUsername };

  const answer = async (userId: string, offerId: string) => {
    const record = await recordOf(db, await visibleOffer(db, offerId, userId));
    notifier.offerChanged({ id: offerId, user_id: userId }, "edited");
    return record;
  };

  app.register(async (scoped) => {
    await scoped.register(multipart, {
      limits: {
        fileSize: OFFER_PHOTO_MAX_BYTES,
        files: MAX_OFFER_PHOTOS,
        fields: 4,
        parts: MAX_OFFER_PHOTOS + 4,
      },
    });
    const typed: App = scoped.withTypeProvider();
    typed.post(
      "/v1/offers/:id/photos",
      { config: writer, schema: { params: idParams, response: { 201: offerRecord } } },
      async (request, reply) => {
        const user = requireUsername(request);
        const decoded = await readPhotos(request);
        await photos.add(user.id, request.params.id, decoded);
        return reply.status(201).send(await answer(user.id, request.params.id));
      },
    );
  });

  app.delete(
    "/v1/offers/:id/photos/:photoId",
    { config: writer, schema: { params: photoParams, response: { 200: offerRecord } } },
    async (request) => {
      const user = requireUsername(request);
      await photos.remove(user.id, request.params.id, request.params.photoId);
      return answer(user.id, request.params.id);
    },
  );

  app.patch(
    "/v1/offers/:id/photos/order",
    { config: writer, schema: { params: idParams, body: offerPhotoOrder, response: { 200: offerRecord } } },
    async (request) => {
      const user = requireUsername(request);
      await photos.reorder(user.id, request.params.id, request.body.ids);
      return answer(user.id, request.params.id);
    },
  );

  // Pictures load through image elements, which carry no session: a photo is as public as
  // its offer. Its id never names other bytes, so it may be kept for good.
  app.get("/v1/offers/:id/photos/:photoId", { schema: { params: photoParams } }, async (request, reply) => {
    const row = await photos.find(request.auth?.user.id ?? null, request.params.id, request.params.photoId);
    const stream = await files.read(row);
    if (!stream) throw notFound("no such photo");
    return reply
      .header("content-type", row.content_type)
      .header("content-length", row.bytes)
      .header("cache-control", "public, max-age=31536000, immutable")
      .header("x-content-type-options", "nosniff")
      .send(stream);
  });
}
