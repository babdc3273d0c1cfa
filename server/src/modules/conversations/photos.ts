import multipart from "@fastify/multipart";
import sharp from "sharp";
import { z } from "zod";
import type { FastifyRequest } from "fastify";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUsername } from "../../auth/session";
import { ApiError, notFound } from "../../http/errors";
import { newId, nowIso } from "../../http/util";
import { CHAT_PHOTO_MAX_BYTES, CHAT_PHOTO_TYPES, conversationPhotoList, photoUploadAnswer } from "@quorvel/domain";
import type { ConversationRepository } from "./repository";
import { blockedBetween } from "./service";
import "./media-tables";

// Chat photos: uploaded one by one, decoded and re-encoded here (which also drops the camera's
// location and other metadata), and attached to the message that sends them. Only the members
// of the conversation can load them.

const LARGE_EDGE = 2048;
const THUMB_EDGE = 400;
const MAX_INPUT_PIXELS = 40_000_000;
/** Photos uploaded but not yet sent, per user and conversation: a composer's worth, twice. */
const MAX_UNSENT = 20;

const idParams = z.object({ id: z.string().min(1).max(64) });
const photoParams = z.object({ id: z.string().min(1).max(64), photoId: z.string().min(1).max(64) });
const photoQuery = z.object({ size: z.enum(["thumb", "large"]).default("large") });

async function readPhoto(request: FastifyRequest): Promise<Buffer> {
  if (!request.isMultipart()) throw new ApiError(400, "validation_failed", "send the photo as multipart form data");
  let photo: Buffer | null = null;
  for await (const part of request.parts()) {
    if (part.type !== "file") continue;
    if (part.fieldname !== "photo" || photo) {
      await part.toBuffer();
      continue;
    }
    if (!(CHAT_PHOTO_TYPES as readonly string[]).includes(part.mimetype))
      throw new ApiError(415, "unsupported_photo_type", `photos must be ${CHAT_PHOTO_TYPES.join(", ")}`);
    const bytes = await part.toBuffer();
    if (part.file.truncated)
      throw new ApiError(413, "payload_too_large", `a photo may have at most ${CHAT_PHOTO_MAX_BYTES} bytes`, {
        limit: CHAT_PHOTO_MAX_BYTES,
      });
    photo = bytes;
  }
  if (!photo) throw new ApiError(400, "validation_failed", "photo: one image file");
  return photo;
}

/** The picture re-encoded in two sizes; anything that does not decode as an image is refused. */
async function encodePhoto(bytes: Buffer) {
  try {
    const source = sharp(bytes, { failOn: "error", limitInputPixels: MAX_INPUT_PIXELS }).rotate();
    const large = await source
      .clone()
      .resize(LARGE_EDGE, LARGE_EDGE, { fit: "inside", withoutEnlargement: true })
      .webp({ quality: 82 })
      .toBuffer({ resolveWithObject: true });
    const thumb = await source
      .clone()
      .resize(THUMB_EDGE, THUMB_EDGE, { fit: "inside", withoutEnlargement: true })
      .webp({ quality: 75 })
      .toBuffer();
    return { image: large.data, thumb, width: large.info.width, height: large.info.height };
  } catch {
    throw new ApiError(415, "unreadable_photo", "this photo cannot be read; send a JPEG, PNG or WebP picture");
  }
}

export function photoRoutes(app: App, ctx: AppContext, chats: ConversationRepository): void {
  const { db } = ctx;

  app.register(async (scoped) => {
    await scoped.register(multipart, { limits: { fileSize: CHAT_PHOTO_MAX_BYTES, files: 1, fields: 2, parts: 3 } });
    const typed: App = scoped.withTypeProvider();
    typed.post(
      "/v1/conversations/:id/photos",
      {
        config: { access: requireUsername },
        schema: { params: idParams, response: { 201: photoUploadAnswer } },
      },
      async (request, reply) => {
        const user = requireUsername(request);
        const membership = await chats.membership(user.id, request.params.id);
        if (await blockedBetween(db, user.id, membership.other_user_id))
          throw new ApiError(403, "blocked", "you cannot message this user");
        const unsent = await db
          .selectFrom("chat_photos")
          .select((eb) => eb.fn.countAll<number>().as("n"))
          .where("conversation_id", "=", request.params.id)
          .where("uploader_id", "=", user.id)
          .where("message_id", "is", null)
          .executeTakeFirstOrThrow();
        if (Number(unsent.n) >= MAX_UNSENT)
          throw new ApiError(409, "too_many_unsent_photos", `at most ${MAX_UNSENT} photos waiting to be sent`, {
            limit: MAX_UNSENT,
          });
        const encoded = await encodePhoto(await readPhoto(request));
        const id = newId();
        await db
          .insertInto("chat_photos")
          .values({
            id,
            conversation_id: request.params.id,
            uploader_id: user.id,
            message_id: null,
            ...encoded,
            created_at: nowIso(),
          })
          .execute();
        return reply.status(201).send({ photo: { id, width: encoded.width, height: encoded.height } });
      },
    );
  });

  app.get(
    "/v1/conversations/:id/photos",
    { config: { access: requireUsername }, schema: { params: idParams, response: { 200: conversationPhotoList } } },
    async (request) => {
      const user = requireUsername(request);
      await chats.membership(user.id, request.params.id);
      const rows = await db
        .selectFrom("chat_photos")
        .select(["id", "width", "height", "message_id", "uploader_id", "created_at"])
        .where("conversation_id", "=", request.params.id)
        .where("message_id", "is not", null)
        .orderBy("created_at", "desc")
        .limit(500)
        .execute();
      return {
        items: rows.map((r) => ({
          id: r.id,
          width: r.width,
          height: r.height,
          messageId: r.message_id,
          senderId: r.uploader_id,
          createdAt: r.created_at,
        })),
      };
    },
  );

  // The picture itself; its answer is the image, so only the input is typed.
  app.get(
    "/v1/conversations/:id/photos/:photoId",
    { config: { access: requireUsername }, schema: { params: photoParams, querystring: photoQuery } },
    async (request, reply) => {
      const user = requireUsername(request);
      await chats.membership(user.id, request.params.id);
      const row = await db
        .selectFrom("chat_photos")
        .select(["image", "thumb", "message_id", "uploader_id"])
        .where("id", "=", request.params.photoId)
        .where("conversation_id", "=", request.params.id)
        .executeTakeFirst();
      // A photo not sent yet is its uploader's alone.
      if (!row || (row.message_id === null && row.uploader_id !== user.id)) throw notFound("no such photo");
      return reply
        .header("content-type", "image/webp")
        .header("cache-control", "private, max-age=31536000, immutable")
        .send(request.query.size === "thumb" ? row.thumb : row.image);
    },
  );
}
