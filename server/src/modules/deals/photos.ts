import { DEAL_PHOTO_MAX_BYTES } from "@quorvel/domain";
import type { Kysely } from "kysely";
import sharp from "sharp";
import type { Database } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { newId } from "../../http/util";
import { actionsFor, notAllowed } from "./machine";
import type { Deals } from "./service";
import { eventOnly } from "./side-steps";
import { circumstancesOf, partyDeal, roleOf, stateOf } from "./views";

/** Photos one side keeps with one deal, at most. */
export const DEAL_PHOTOS_PER_SIDE = 12;
// Large enough to judge a card's corners in a dispute, small enough to keep many.
const IMAGE_EDGE = 1600;
const THUMB_EDGE = 320;
const MAX_INPUT_PIXELS = 40_000_000;

/** Decodes an uploaded picture and stores it re-encoded, so that no uploaded bytes are served. */
async function encodePhoto(bytes: Buffer): Promise<{ image: Buffer; thumb: Buffer }> {
  if (bytes.length > DEAL_PHOTO_MAX_BYTES)
    throw new ApiError(413, "file_too_large", `a photo may have at most ${DEAL_PHOTO_MAX_BYTES / 1024 / 1024} MB`);
  try {
    const source = sharp(bytes, { limitInputPixels: MAX_INPUT_PIXELS, failOn: "error" }).rotate();
    const image = await source
      .clone()
      .resize(IMAGE_EDGE, IMAGE_EDGE, { fit: "inside", withoutEnlargement: true })
      .jpeg({ quality: 82 })
      .toBuffer();
    const thumb = await source
      .clone()
      .resize(THUMB_EDGE, THUMB_EDGE, { fit: "cover" })
      .jpeg({ quality: 72 })
      .toBuffer();
    return { image, thumb };
  } catch {
    throw new ApiError(400, "invalid_image", "that file isn't a picture we can read");
  }
}

/**
 * Handover photos: the sender's before shipping, the recipient's on arrival. They stay with the
 * deal for a dispute; each side sees the deal's photos and removes only its own.
 */
export class DealPhotos {
  constructor(
    private readonly db: Kysely<Database>,
    private readonly deals: Deals,
    private readonly clock: () => number = Date.now,
  ) {}

  async add(userId: string, dealId: string, files: Buffer[]) {
    const row = await partyDeal(this.db, userId, dealId);
    const role = roleOf(row, userId) === "seller" ? "sender" : "recipient";
    // Decoding is the slow part; it runs before the transaction so that it holds nothing.
    const encoded: Array<{ image: Buffer; thumb: Buffer }> = [];
    for (const file of files) encoded.push(await encodePhoto(file));
    await this.deals.run(async (trx) => {
      const current = await partyDeal(trx, userId, dealId);
      const state = stateOf(current);
      const now = this.clock();
      if (
        !actionsFor(state, roleOf(current, userId), await circumstancesOf(trx, current, userId, now)).includes(
          "add_photos",
        )
      )
        throw notAllowed();
      const held = await trx
        .selectFrom("deal_photos")
        .select((eb) => eb.fn.countAll<number>().as("n"))
        .where("deal_id", "=", dealId)
        .where("user_id", "=", userId)
        .executeTakeFirstOrThrow();
      if (Number(held.n) + encoded.length > DEAL_PHOTOS_PER_SIDE)
        throw new ApiError(409, "too_many_photos", `at most ${DEAL_PHOTOS_PER_SIDE} photos per deal`, {
          limit: DEAL_PHOTOS_PER_SIDE,
        });
      const at = new Date(now).toISOString();
      await trx
        .insertInto("deal_photos")
        .values(encoded.map((e) => ({ id: newId(), deal_id: dealId, user_id: userId, role, ...e, created_at: at })))
        .execute();
      return this.deals.commit(trx, current, eventOnly(state, "photos_added", { count: encoded.length, role }), userId);
    });
    return this.deals.record(userId, row.id);
  }

  /** Removes one's own photo while photos may still be added; after that they are evidence. */
  async remove(userId: string, dealId: string, photoId: string) {
    const row = await partyDeal(this.db, userId, dealId);
    const c = await circumstancesOf(this.db, row, userId, this.clock());
    if (!actionsFor(stateOf(row), roleOf(row, userId), c).includes("add_photos")) throw notAllowed();
    const done = await this.db
      .deleteFrom("deal_photos")
      .where("id", "=", photoId)
      .where("deal_id", "=", dealId)
      .where("user_id", "=", userId)
      .executeTakeFirst();
    if (!done.numDeletedRows) throw notFound("no such photo");
    return this.deals.record(userId, dealId);
  }

  /** A photo's small or full picture, for either side of the deal. */
  async picture(userId: string, dealId: string, photoId: string, size: "thumb" | "image"): Promise<Buffer> {
    await partyDeal(this.db, userId, dealId);
    const photo = await this.db
      .selectFrom("deal_photos")
      .select([size])
      .where("id", "=", photoId)
      .where("deal_id", "=", dealId)
      .executeTakeFirst();
    if (!photo) throw notFound("no such photo");
    return (photo as Record<typeof size, Buffer>)[size];
  }
}
