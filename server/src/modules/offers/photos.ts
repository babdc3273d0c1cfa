import { mkdir, open, rename, unlink } from "node:fs/promises";
import path from "node:path";
import type { Kysely, Transaction } from "kysely";
import sharp from "sharp";
import { MAX_OFFER_PHOTOS, type OfferPhotoRecord } from "@quorvel/domain";
import type { Database, OfferPhotoTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { newId, nowIso } from "../../http/util";
import { notYours, offerNotActive, visibleOffer } from "./service";

type Db = Kysely<Database>;

/** Larger pictures than this are refused before they are decoded: no phone takes one. */
const MAX_PHOTO_PIXELS = 50_000_000;

/** What a stored photo file is, by the format its bytes decoded as. */
const STORED_FORMATS = {
  jpeg: { contentType: "image/jpeg", ext: "jpg" },
  png: { contentType: "image/png", ext: "png" },
  webp: { contentType: "image/webp", ext: "webp" },
} as const;
type StoredFormat = keyof typeof STORED_FORMATS;

export interface DecodedPhoto {
  data: Buffer;
  contentType: string;
  width: number;
  height: number;
}

export const unreadablePhoto = (name?: string) =>
  new ApiError(400, "invalid_photo", "this file is not a photo that can be read (JPEG, PNG, WebP or HEIC)", {
    file: name ?? null,
  });

/**
 * Decodes an upload completely and writes it again: a file is only taken when it is really an
 * image, it is turned upright, and what the camera wrote into it (the place it was taken, the
 * device) does not reach other users. HEIC and HEIF pictures are kept as JPEG, which every
 * client can show.
 */
export async function decodePhoto(bytes: Buffer, name?: string): Promise<DecodedPhoto> {
  try {
    const image = sharp(bytes, { failOn: "error", limitInputPixels: MAX_PHOTO_PIXELS });
    const { format } = await image.metadata();
    const target: StoredFormat | null =
      format === "jpeg" || format === "png" || format === "webp" ? format : format === "heif" ? "jpeg" : null;
    if (!target) throw unreadablePhoto(name);
    const upright = image.rotate();
    const encoded =
      target === "jpeg"
        ? upright.jpeg({ quality: 88, mozjpeg: true })
        : target === "png"
          ? upright.png()
          : upright.webp({ quality: 88 });
    const { data, info } = await encoded.toBuffer({ resolveWithObject: true });
    return { data, contentType: STORED_FORMATS[target].contentType, width: info.width, height: info.height };
  } catch (err) {
    if (err instanceof ApiError) throw err;
    throw unreadablePhoto(name);
  }
}

const extensionOf = (contentType: string) =>
  Object.values(STORED_FORMATS).find((f) => f.contentType === contentType)?.ext ?? "bin";

/** The photo files, in one folder of the data folder, each named by its photo's id. */
export class PhotoFiles {
  constructor(private readonly dir: string) {}

  private pathOf(id: string, contentType: string) {
    return path.join(this.dir, `${id}.${extensionOf(contentType)}`);
  }

  /** Writes a file under a temporary name and renames it: a reader never finds half a photo. */
  async write(id: string, photo: DecodedPhoto): Promise<void> {
    await mkdir(this.dir, { recursive: true });
    const final = this.pathOf(id, photo.contentType);
    const temporary = `${final}.${process.pid}.tmp`;
    const file = await open(temporary, "w");
    try {
      await file.writeFile(photo.data);
      await file.sync();
    } finally {
      await file.close();
    }
    await rename(temporary, final);
  }

  /** The file as a stream, or null when it is gone (a photo removed while it was being read). */
  async read(row: Pick<OfferPhotoTable, "id" | "content_type">) {
    try {
      const file = await open(this.pathOf(row.id, row.content_type), "r");
      return file.createReadStream();
    } catch (err) {
      if ((err as NodeJS.ErrnoException).code === "ENOENT") return null;
      throw err;
    }
  }

  /** Removing a file that is already gone is no failure: the row is what counts. */
  async remove(rows: Array<Pick<OfferPhotoTable, "id" | "content_type">>): Promise<void> {
    await Promise.all(rows.map((r) => unlink(this.pathOf(r.id, r.content_type)).catch(() => undefined)));
  }
}

export const photoUrl = (offerId: string, photoId: string) =>
  `/v1/offers/${encodeURIComponent(offerId)}/photos/${encodeURIComponent(photoId)}`;

/** The photos of offers, in gallery order, by offer id. */
export async function photosOf(db: Kysely<Database> | Transaction<Database>, offerIds: string[]) {
  const byOffer = new Map<string, OfferPhotoRecord[]>();
  if (!offerIds.length) return byOffer;
  const rows = await db
    .selectFrom("offer_photos")
    .selectAll()
    .where("offer_id", "in", offerIds)
    .orderBy("offer_id")
    .orderBy("position")
    .execute();
  for (const r of rows) {
    const list = byOffer.get(r.offer_id) ?? [];
    list.push({
      id: r.id,
      url: photoUrl(r.offer_id, r.id),
      contentType: r.content_type,
      width: r.width,
      height: r.height,
    });
    byOffer.set(r.offer_id, list);
  }
  return byOffer;
}

/**
 * Photos of one offer, changed only by its seller while it is open. Every change first marks
 * the offer as changed in the same transaction, which also makes two changes at once wait
 * for each other, so that the photo limit holds under concurrent uploads.
 */
export class OfferPhotos {
  constructor(
    private readonly db: Db,
    private readonly files: PhotoFiles,
  ) {}

  private async ownOpenOffer(trx: Kysely<Database>, userId: string, offerId: string) {
    const offer = await visibleOffer(trx, offerId, userId);
    if (offer.user_id !== userId) throw notYours();
    const touched = await trx
      .updateTable("offers")
      .set({ updated_at: nowIso() })
      .where("id", "=", offerId)
      .where("status", "=", "active")
      .executeTakeFirst();
    if (!touched.numUpdatedRows) throw offerNotActive();
    return offer;
  }

  private rows(trx: Kysely<Database>, offerId: string) {
    return trx.selectFrom("offer_photos").selectAll().where("offer_id", "=", offerId).orderBy("position").execute();
  }

  /** Adds decoded photos at the end of the gallery; the files are written before any row names them. */
  async add(userId: string, offerId: string, photos: DecodedPhoto[]): Promise<void> {
    const ids = photos.map(() => newId());
    await this.ownedCheck(userId, offerId);
    await Promise.all(photos.map((p, i) => this.files.write(ids[i]!, p)));
    const written = photos.map((p, i) => ({ id: ids[i]!, content_type: p.contentType }));
    try {
      await this.db.transaction().execute(async (trx) => {
        await this.ownOpenOffer(trx, userId, offerId);
        const current = await this.rows(trx, offerId);
        if (current.length + photos.length > MAX_OFFER_PHOTOS)
          throw new ApiError(409, "too_many_photos", `an offer holds at most ${MAX_OFFER_PHOTOS} photos`, {
            limit: MAX_OFFER_PHOTOS,
            current: current.length,
          });
        const start = current.reduce((max, r) => Math.max(max, r.position + 1), 0);
        const now = nowIso();
        await trx
          .insertInto("offer_photos")
          .values(
            photos.map((p, i) => ({
              id: ids[i]!,
              offer_id: offerId,
              position: start + i,
              content_type: p.contentType,
              width: p.width,
              height: p.height,
              bytes: p.data.length,
              created_at: now,
            })),
          )
          .execute();
      });
    } catch (err) {
      await this.files.remove(written);
      throw err;
    }
  }

  /** Refuses early, before any file is written, when the caller may not change the offer. */
  private async ownedCheck(userId: string, offerId: string) {
    const offer = await visibleOffer(this.db, offerId, userId);
    if (offer.user_id !== userId) throw notYours();
    if (offer.status !== "active") throw offerNotActive();
  }

  async remove(userId: string, offerId: string, photoId: string): Promise<void> {
    const row = await this.db.transaction().execute(async (trx) => {
      await this.ownOpenOffer(trx, userId, offerId);
      const found = await trx
        .selectFrom("offer_photos")
        .selectAll()
        .where("id", "=", photoId)
        .where("offer_id", "=", offerId)
        .executeTakeFirst();
      if (!found) throw notFound("no such photo");
      await trx.deleteFrom("offer_photos").where("id", "=", photoId).execute();
      return found;
    });
    // The file goes once the row is gone; a reader that still had the row gets a 404 at worst.
    await this.files.remove([row]);
  }

  /** Puts the photos in the order given, which must name every photo of the offer once. */
  async reorder(userId: string, offerId: string, ids: string[]): Promise<void> {
    await this.db.transaction().execute(async (trx) => {
      await this.ownOpenOffer(trx, userId, offerId);
      const current = await this.rows(trx, offerId);
      const known = new Set(current.map((r) => r.id));
      if (new Set(ids).size !== ids.length || ids.length !== known.size || ids.some((id) => !known.has(id)))
        throw new ApiError(400, "validation_failed", "name every photo of the offer once", {
          issues: [{ path: "ids", message: "name every photo of the offer once" }],
        });
      for (const [position, id] of ids.entries())
        await trx.updateTable("offer_photos").set({ position }).where("id", "=", id).execute();
    });
  }

  /** One photo of an offer the viewer may see. */
  async find(viewerId: string | null, offerId: string, photoId: string) {
    await visibleOffer(this.db, offerId, viewerId);
    const row = await this.db
      .selectFrom("offer_photos")
      .selectAll()
      .where("id", "=", photoId)
      .where("offer_id", "=", offerId)
      .executeTakeFirst();
    if (!row) throw notFound("no such photo");
    return row;
  }
}
