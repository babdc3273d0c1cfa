import type { Kysely } from "kysely";
import { holdRow } from "../../db/row-lock";
import { type BundleDraftRecord, type BundlePreview, MAX_BUNDLE_DRAFTS, type OfferInput } from "@quorvel/domain";
import type { BundleDraftTable, Database } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { json, newId, nowIso } from "../../http/util";
import { checkLines, lineViews, notYours, offerLines, offerViews, visibleOffer } from "../offers/service";

type Db = Kysely<Database>;
type Draft = Record<string, unknown>;

/** The longest title a prefill suggests: the offer title limit. */
const TITLE_MAX = 80;

function draftView(row: BundleDraftTable): BundleDraftRecord {
  const draft = json<Draft>(row.draft_json, {});
  return {
    id: row.id,
    title: typeof draft.title === "string" && draft.title.trim() ? draft.title : null,
    lineCount: Array.isArray(draft.lines) ? draft.lines.length : 0,
    draft,
    createdAt: row.created_at,
    updatedAt: row.updated_at,
  };
}

/**
 * A seller's bundles in the making. Each draft is the input typed so far, checked against the
 * offer rules field by field (a draft may miss fields, never hold a wrong one), and only ever
 * seen by its author: another user's draft id answers as if it did not exist.
 */
export class BundleDrafts {
  constructor(private readonly db: Db) {}

  async list(userId: string): Promise<BundleDraftRecord[]> {
    const rows = await this.db
      .selectFrom("bundle_drafts")
      .selectAll()
      .where("user_id", "=", userId)
      .orderBy("updated_at", "desc")
      .limit(MAX_BUNDLE_DRAFTS)
      .execute();
    return rows.map(draftView);
  }

  private async own(userId: string, id: string): Promise<BundleDraftTable> {
    const row = await this.db
      .selectFrom("bundle_drafts")
      .selectAll()
      .where("id", "=", id)
      .where("user_id", "=", userId)
      .executeTakeFirst();
    if (!row) throw notFound("no such draft");
    return row;
  }

  get = async (userId: string, id: string) => draftView(await this.own(userId, id));

  /** Counting and inserting in one transaction keeps the limit under concurrent saves. */
  async create(userId: string, draft: Draft): Promise<BundleDraftRecord> {
    return this.db.transaction().execute(async (trx) => {
      await holdRow(trx, "users", userId);
      const { count } = await trx
        .selectFrom("bundle_drafts")
        .select((eb) => eb.fn.countAll<number>().as("count"))
        .where("user_id", "=", userId)
        .executeTakeFirstOrThrow();
      if (Number(count) >= MAX_BUNDLE_DRAFTS)
        throw new ApiError(409, "too_many_drafts", `keep at most ${MAX_BUNDLE_DRAFTS} bundle drafts`, {
          limit: MAX_BUNDLE_DRAFTS,
        });
      const now = nowIso();
      const row: BundleDraftTable = {
        id: newId(),
        user_id: userId,
        draft_json: JSON.stringify(draft),
        created_at: now,
        updated_at: now,
      };
      await trx.insertInto("bundle_drafts").values(row).execute();
      return draftView(row);
    });
  }

  async replace(userId: string, id: string, draft: Draft): Promise<BundleDraftRecord> {
    const row = await this.own(userId, id);
    const updated = { ...row, draft_json: JSON.stringify(draft), updated_at: nowIso() };
    await this.db
      .updateTable("bundle_drafts")
      .set({ draft_json: updated.draft_json, updated_at: updated.updated_at })
      .where("id", "=", id)
      .where("user_id", "=", userId)
      .execute();
    return draftView(updated);
  }

  async remove(userId: string, id: string): Promise<void> {
    const done = await this.db
      .deleteFrom("bundle_drafts")
      .where("id", "=", id)
      .where("user_id", "=", userId)
      .executeTakeFirst();
    if (!done.numDeletedRows) throw notFound("no such draft");
  }
}

/**
 * The seller's other open offers that sell some of the given copies: whichever sells first
 * leaves the others without that copy, so the seller sees it before listing.
 */
export async function overlapsOf(db: Db, userId: string, copyIds: string[], exceptOfferId?: string) {
  if (!copyIds.length) return [];
  let query = db
    .selectFrom("offer_lines")
    .innerJoin("offers", "offers.id", "offer_lines.offer_id")
    .select(["offers.id", "offers.kind", "offers.title", "offer_lines.copy_id"])
    .where("offer_lines.copy_id", "in", copyIds)
    .where("offers.user_id", "=", userId)
    .where("offers.status", "=", "active");
  if (exceptOfferId) query = query.where("offers.id", "!=", exceptOfferId);
  const rows = await query.orderBy("offers.listed_at", "desc").execute();
  const byOffer = new Map<string, { offerId: string; kind: "single" | "bundle"; title: string; copyIds: string[] }>();
  for (const r of rows) {
    const entry = byOffer.get(r.id) ?? {
      offerId: r.id,
      kind: r.kind as "single" | "bundle",
      title: r.title,
      copyIds: [],
    };
    if (!entry.copyIds.includes(r.copy_id)) entry.copyIds.push(r.copy_id);
    byOffer.set(r.id, entry);
  }
  return [...byOffer.values()];
}

/** The seller's own overlaps of a bundle they listed. */
export async function bundleOverlaps(db: Db, userId: string, bundleId: string) {
  const bundle = await visibleOffer(db, bundleId, userId, "bundle");
  if (bundle.user_id !== userId) throw notYours();
  const lines = await offerLines(db, bundleId);
  return overlapsOf(
    db,
    userId,
    lines.map((l) => l.copy_id),
    bundleId,
  );
}

/** How lines would read in a bundle, what is wrong with each, and what they overlap, without listing anything. */
export async function previewBundle(db: Db, userId: string, lines: OfferInput["lines"]): Promise<BundlePreview> {
  const { rows, issues } = await checkLines(db, userId, "preview", lines);
  const views = await lineViews(db, rows);
  return {
    lines: rows.map((r) => views.get(r.id)!),
    issues,
    overlaps: await overlapsOf(
      db,
      userId,
      rows.map((r) => r.copy_id),
    ),
  };
}

/**
 * A bundle filled in from copies the seller picked: each copy with everything of it that is
 * free, and a title naming the cards. Copies that are not the seller's or have nothing free
 * are left out and named.
 */
export async function prefillBundle(db: Db, userId: string, copyIds: string[]) {
  const unique = [...new Set(copyIds)];
  const copies = await db
    .selectFrom("copies")
    .innerJoin("items", "items.id", "copies.item_id")
    .select(["copies.id", "copies.quantity", "copies.reserved_quantity", "items.name"])
    .where("copies.user_id", "=", userId)
    .where("copies.id", "in", unique)
    .execute();
  const byId = new Map(copies.map((c) => [c.id, c]));
  const lines: Array<{ copyId: string; quantity: number }> = [];
  const skipped: Array<{ copyId: string; reason: "not_owned" | "none_free" }> = [];
  const names: string[] = [];
  for (const copyId of unique) {
    const copy = byId.get(copyId);
    if (!copy) {
      skipped.push({ copyId, reason: "not_owned" });
      continue;
    }
    const free = copy.quantity - copy.reserved_quantity;
    if (free < 1) {
      skipped.push({ copyId, reason: "none_free" });
      continue;
    }
    lines.push({ copyId, quantity: Math.min(free, 100) });
    if (!names.includes(copy.name)) names.push(copy.name);
  }
  return { draft: { title: bundleTitle(names), lines }, skipped };
}

/** "Venusaur V, Pikachu + 3 more", within the title limit. */
export function bundleTitle(names: string[]): string {
  for (let shown = names.length; shown > 0; shown--) {
    const rest = names.length - shown;
    const title = names.slice(0, shown).join(", ") + (rest ? ` + ${rest} more` : "");
    if (title.length <= TITLE_MAX) return title;
  }
  return names.length
    ? `${names[0]!.slice(0, TITLE_MAX - 12).trimEnd()}… + ${names.length - 1} more`.slice(0, TITLE_MAX)
    : "";
}

/** The open bundles that also sell the copy of a single offer, for its page. */
export async function bundlesContaining(db: Db, viewerId: string | null, offerId: string) {
  const offer = await visibleOffer(db, offerId, viewerId);
  const copyIds = (await offerLines(db, offerId)).map((l) => l.copy_id);
  const ids = (await overlapsOf(db, offer.user_id, copyIds, offerId))
    .filter((o) => o.kind === "bundle")
    .map((o) => o.offerId)
    .slice(0, 20);
  if (!ids.length) return [];
  const rows = await db.selectFrom("offers").selectAll().where("id", "in", ids).orderBy("listed_at", "desc").execute();
  return offerViews(db, rows);
}
