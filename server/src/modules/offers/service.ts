import type { Kysely, Transaction } from "kysely";
import type { Database, OfferLineTable, OfferTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { decodeCursor, encodeCursor, isTimeCursor, json, newId, nowIso, parse } from "../../http/util";
import { olderThan } from "../../db/keyset";
import { activeRestriction } from "../../auth/session";
import { likeContains } from "../../db/like";
import { priceView } from "../catalog/views";
import { saleStates } from "../sales/view";
import { prepareSale } from "../sales/lifecycle";
import { normalizeName } from "../catalog/text";
import { photosOf } from "./photos";
import {
  type OfferInput,
  type OfferKind,
  type OfferLineRecord,
  type OfferPage,
  type OfferRecord,
  offerInput,
  singleOfferInput,
} from "@quorvel/domain";

type Db = Kysely<Database> | Transaction<Database>;

/** Issue of a refused line, in the shape every `validation_failed` answer carries. */
const lineIssue = (
  index: number,
  field: "copyId" | "quantity",
  code: string,
  message: string,
  extra: Record<string, unknown> = {},
) => ({
  path: `lines.${index}.${field}`,
  code,
  message,
  ...extra,
});

/**
 * Checks that every line sells one of the seller's own copies, no more of it than is free
 * (copies promised in a pending sale are reserved), and returns the rows to store. Other
 * offers may list the same copies: whichever sells first makes the others unavailable.
 */
export async function buildLines(
  db: Db,
  userId: string,
  offerId: string,
  lines: OfferInput["lines"],
): Promise<OfferLineTable[]> {
  const { rows, issues } = await checkLines(db, userId, offerId, lines);
  if (issues.length) throw new ApiError(400, "validation_failed", "the offer lines are not valid", { issues });
  return rows;
}

/** The rows of the lines that hold, and an issue for each line that does not. */
export async function checkLines(db: Db, userId: string, offerId: string, lines: OfferInput["lines"]) {
  const copies = await db
    .selectFrom("copies")
    .selectAll()
    .where("user_id", "=", userId)
    .where(
      "id",
      "in",
      lines.map((l) => l.copyId),
    )
    .execute();
  const byId = new Map(copies.map((c) => [c.id, c]));
  const issues: ReturnType<typeof lineIssue>[] = [];
  const rows: OfferLineTable[] = [];
  for (const [i, line] of lines.entries()) {
    const copy = byId.get(line.copyId);
    if (!copy) {
      issues.push(lineIssue(i, "copyId", "copy_not_owned", "not a copy in your inventory"));
      continue;
    }
    const available = copy.quantity - copy.reserved_quantity;
    if (line.quantity > available) {
      issues.push(lineIssue(i, "quantity", "not_enough_copies", `only ${available} available`, { available }));
      continue;
    }
    rows.push({
      id: newId(),
      offer_id: offerId,
      position: i,
      copy_id: copy.id,
      item_id: copy.item_id,
      variant: copy.variant,
      language: copy.language,
      condition: copy.condition,
      sealed_condition: copy.sealed_condition,
      grader: copy.grader,
      grade: copy.grade,
      quantity: line.quantity,
    });
  }
  return { rows, issues };
}

/** The columns an offer input sets; shared by creating and editing. */
export function offerColumns(input: OfferInput) {
  return {
    title: input.title,
    title_norm: normalizeName(input.title),
    description: input.description ? input.description : null,
    amount: input.amount,
    currency: input.currency,
    sale_format: input.sale.format,
    sale_json: JSON.stringify(input.sale),
    delivery: input.delivery,
    shipping_paid_by: input.shippingPaidBy ?? null,
    payment_tags: JSON.stringify([...new Set(input.paymentTags ?? [])]),
    region_code: input.regionCode || null,
    province_code: input.provinceCode || null,
    city_code: input.cityCode || null,
    meetup_spots: input.meetupSpots ? input.meetupSpots : null,
  };
}

/** The stored offer as an input again, so that an edit can be checked as a whole offer. */
export function offerAsInput(row: OfferTable, lines: OfferLineTable[]): Record<string, unknown> {
  return {
    title: row.title,
    description: row.description ?? undefined,
    amount: row.amount,
    currency: row.currency,
    lines: lines.map((l) => ({ copyId: l.copy_id, quantity: l.quantity })),
    sale: json(row.sale_json, { format: "fixed" }),
    delivery: row.delivery,
    shippingPaidBy: row.shipping_paid_by ?? undefined,
    paymentTags: json<string[]>(row.payment_tags, []),
    regionCode: row.region_code,
    provinceCode: row.province_code,
    cityCode: row.city_code,
    meetupSpots: row.meetup_spots ?? undefined,
  };
}

/**
 * The offer a user may see: unknown and deleted offers do not exist for anyone, and an offer
 * hidden by moderation exists only for its seller, so that nobody learns more from the answer.
 */
export async function visibleOffer(db: Db, id: string, viewerId: string | null, kind?: OfferKind): Promise<OfferTable> {
  const row = await db.selectFrom("offers").selectAll().where("id", "=", id).executeTakeFirst();
  if (!row || row.status === "deleted" || (row.status === "hidden" && row.user_id !== viewerId))
    throw notFound("no such offer");
  if (row.user_id !== viewerId && (await sellerRestricted(db, row.user_id))) throw notFound("no such offer");
  if (kind && row.kind !== kind) throw notFound(`no such ${kind === "bundle" ? "bundle" : "offer"}`);
  return row;
}

export async function offerLines(db: Db, offerId: string): Promise<OfferLineTable[]> {
  return db.selectFrom("offer_lines").selectAll().where("offer_id", "=", offerId).orderBy("position").execute();
}

/** How trading screens name users (sellers, buyers, counterparts), by id. */
export async function people(db: Db, ids: string[]) {
  if (!ids.length) return new Map<string, { id: string; username: string | null; displayName: string }>();
  const rows = await db
    .selectFrom("users")
    .leftJoin("profiles", "profiles.user_id", "users.id")
    .select(["users.id", "users.username", "users.name", "profiles.display_name"])
    .where("users.id", "in", ids)
    .execute();
  return new Map(rows.map((r) => [r.id, { id: r.id, username: r.username, displayName: r.display_name ?? r.name }]));
}

/** Offer lines as answers read them, with their catalogue items read in two queries. */
export async function lineViews(db: Db, lines: OfferLineTable[]): Promise<Map<string, OfferLineRecord>> {
  const itemIds = [...new Set(lines.map((l) => l.item_id))];
  const items = itemIds.length ? await db.selectFrom("items").selectAll().where("id", "in", itemIds).execute() : [];
  const setIds = [...new Set(items.map((i) => i.set_id))];
  const sets = setIds.length
    ? await db.selectFrom("sets").select(["id", "name"]).where("id", "in", setIds).execute()
    : [];
  const itemById = new Map(items.map((i) => [i.id, i]));
  const setName = new Map(sets.map((s) => [s.id, s.name]));

  const lineView = (l: OfferLineTable): OfferLineRecord => {
    const item = itemById.get(l.item_id);
    return {
      id: l.id,
      copyId: l.copy_id,
      quantity: l.quantity,
      variant: l.variant,
      language: l.language,
      condition: l.condition,
      sealedCondition: l.sealed_condition,
      grader: l.grader,
      grade: l.grade,
      item: {
        id: l.item_id,
        kind: item?.kind ?? "card",
        name: item?.name ?? l.item_id,
        setId: item?.set_id ?? "",
        setName: item ? (setName.get(item.set_id) ?? item.set_id) : "",
        number: item?.number ?? null,
        rarity: item?.rarity ?? null,
        // The catalogue carries no pictures yet; the client draws a card face from the facts.
        image: null,
        price: item ? (priceView(item) as OfferLineRecord["item"]["price"]) : null,
      },
    };
  };
  return new Map(lines.map((l) => [l.id, lineView(l)]));
}

/** Full records of offers, with sellers, lines and their catalogue items read in a few queries. */
export async function offerViews(db: Db, rows: OfferTable[]): Promise<OfferRecord[]> {
  if (!rows.length) return [];
  const ids = rows.map((r) => r.id);
  const lines = await db
    .selectFrom("offer_lines")
    .selectAll()
    .where("offer_id", "in", ids)
    .orderBy("offer_id")
    .orderBy("position")
    .execute();
  const views = await lineViews(db, lines);
  const sellerById = await people(db, [...new Set(rows.map((r) => r.user_id))]);
  const photosByOffer = await photosOf(db, ids);
  const sales = await saleStates(db, rows, Date.now());
  const lineView = (l: OfferLineTable) => views.get(l.id)!;

  return rows.map((r) => {
    const own = lines.filter((l) => l.offer_id === r.id).map(lineView);
    return {
      id: r.id,
      kind: r.kind as OfferKind,
      status: r.status as OfferRecord["status"],
      title: r.title,
      description: r.description,
      amount: r.amount,
      currency: r.currency,
      sale: json(r.sale_json, { format: "fixed" as const }),
      delivery: r.delivery as OfferRecord["delivery"],
      shippingPaidBy: r.shipping_paid_by as OfferRecord["shippingPaidBy"],
      paymentTags: json(r.payment_tags, []),
      regionCode: r.region_code,
      provinceCode: r.province_code,
      cityCode: r.city_code,
      meetupSpots: r.meetup_spots,
      seller: sellerById.get(r.user_id) ?? { id: r.user_id, username: null, displayName: "" },
      lines: own,
      photos: photosByOffer.get(r.id) ?? [],
      quantity: own.reduce((n, l) => n + l.quantity, 0),
      createdAt: r.created_at,
      updatedAt: r.updated_at,
      closedAt: r.closed_at,
      listedAt: r.listed_at,
      bumpedAt: r.bumped_at,
      soldAt: r.sold_at,
      relistCount: r.relist_count,
      saleState: sales.get(r.id) ?? null,
    };
  });
}

// Sold or closed offers are records of what happened; changing them would rewrite the past.
export const offerNotActive = () => new ApiError(409, "conflict", "offer_not_active");
// Anyone can see an active offer, so saying whose it is gives nothing away.
export const notYours = () => new ApiError(403, "forbidden", "only the seller can change this offer");

type OfferQuery = ReturnType<typeof offersOf>;
const offersOf = (db: Db) => db.selectFrom("offers").selectAll();

/** One page of offers, newest first, continuing after the cursor. */
async function offerPage(db: Db, query: OfferQuery, cursor: string | undefined, limit: number): Promise<OfferPage> {
  const after = decodeCursor(cursor, isTimeCursor);
  if (after) query = query.where(olderThan("listed_at", "id", after));
  const rows = await query
    .orderBy("listed_at", "desc")
    .orderBy("id", "desc")
    .limit(limit + 1)
    .execute();
  const last = rows.length > limit ? rows[limit - 1] : null;
  return {
    items: await offerViews(db, rows.slice(0, limit)),
    nextCursor: last ? encodeCursor({ t: last.listed_at, id: last.id }) : null,
  };
}

// Moderation: while a seller is banned or suspended, their offers are hidden from everyone
// else, on the board and by address; the offers themselves stay as they are, and show again
// once the restriction ends. The seller still sees them in their own lists.
async function sellerRestricted(db: Db, userId: string): Promise<boolean> {
  const seller = await db.selectFrom("users").selectAll().where("id", "=", userId).executeTakeFirst();
  return seller !== undefined && activeRestriction(seller) !== null;
}

/** The users whose offers nobody else sees right now. */
export const restrictedSellers = (db: Db, now: string) =>
  db
    .selectFrom("users")
    .select("id")
    .where((eb) =>
      eb.or([
        eb("restriction_kind", "=", "ban"),
        eb.and([eb("restriction_kind", "=", "suspension"), eb("restriction_until", ">", now)]),
      ]),
    );

export async function boardPage(
  db: Db,
  viewerId: string | null,
  q: { q?: string; kind?: OfferKind; format?: string; cursor?: string; limit: number },
): Promise<OfferPage> {
  let query = offersOf(db).where("status", "=", "active").where("user_id", "not in", restrictedSellers(db, nowIso()));
  if (viewerId) {
    // A block works both ways on the board: neither side sees the other's offers.
    query = query
      .where("user_id", "not in", db.selectFrom("blocks").select("blocked_user_id").where("user_id", "=", viewerId))
      .where("user_id", "not in", db.selectFrom("blocks").select("user_id").where("blocked_user_id", "=", viewerId));
  }
  if (q.q) query = query.where(likeContains("title_norm", normalizeName(q.q)));
  if (q.kind) query = query.where("kind", "=", q.kind);
  if (q.format) query = query.where("sale_format", "=", q.format);
  return offerPage(db, query, q.cursor, q.limit);
}

export async function sellerOffers(
  db: Db,
  userId: string,
  q: { tab: "active" | "closed"; cursor?: string; limit: number },
): Promise<OfferPage> {
  // Hidden offers stay in the seller's closed tab, so that they can see what moderation took down.
  const statuses = q.tab === "active" ? ["active"] : ["closed", "sold", "hidden"];
  return offerPage(db, offersOf(db).where("user_id", "=", userId).where("status", "in", statuses), q.cursor, q.limit);
}

export async function offerRecord(db: Db, row: OfferTable): Promise<OfferRecord> {
  return (await offerViews(db, [row]))[0];
}

export async function createOffer(db: Kysely<Database>, userId: string, kind: OfferKind, input: OfferInput) {
  const row = await db.transaction().execute(async (trx) => {
    const id = newId();
    const lines = await buildLines(trx, userId, id, input.lines);
    const now = nowIso();
    const offer: OfferTable = {
      id,
      user_id: userId,
      kind,
      status: "active",
      ...offerColumns(input),
      close_reason: null,
      created_at: now,
      updated_at: now,
      closed_at: null,
      listed_at: now,
      bumped_at: null,
      relist_count: 0,
      sold_at: null,
    };
    await trx.insertInto("offers").values(offer).execute();
    await trx.insertInto("offer_lines").values(lines).execute();
    await prepareSale(trx, offer, null);
    return offer;
  });
  return offerRecord(db, row);
}

/**
 * Changes the fields an edit names (`named`, the keys the request sent) and checks the result
 * again as a whole offer. Only the seller may edit, and only while the offer is active.
 */
export async function editOffer(
  db: Kysely<Database>,
  userId: string,
  id: string,
  kind: OfferKind | undefined,
  patch: Record<string, unknown>,
  named: ReadonlySet<string>,
) {
  const row = await db.transaction().execute(async (trx) => {
    const current = await visibleOffer(trx, id, userId, kind);
    if (current.user_id !== userId) throw notYours();
    if (current.status !== "active") throw offerNotActive();
    const lines = await offerLines(trx, id);
    const merged = offerAsInput(current, lines);
    for (const [key, value] of Object.entries(patch)) if (named.has(key)) merged[key] = value;
    const input = parse(current.kind === "single" ? singleOfferInput : offerInput, merged);
    const linesChanged =
      named.has("lines") &&
      JSON.stringify(input.lines) !== JSON.stringify(lines.map((l) => ({ copyId: l.copy_id, quantity: l.quantity })));
    if (named.has("lines")) {
      const next = await buildLines(trx, userId, id, input.lines);
      await trx.deleteFrom("offer_lines").where("offer_id", "=", id).execute();
      await trx.insertInto("offer_lines").values(next).execute();
    }
    const updated: OfferTable = { ...current, ...offerColumns(input), updated_at: nowIso() };
    const { id: _id, user_id: _user, kind: _kind, created_at: _created, ...changes } = updated;
    await trx.updateTable("offers").set(changes).where("id", "=", id).execute();
    await prepareSale(trx, updated, current, linesChanged);
    return updated;
  });
  return offerRecord(db, row);
}

/** Deleting keeps the row (deals will refer to it) but removes the offer from every reader. */
export async function deleteOffer(db: Db, userId: string, id: string): Promise<void> {
  const current = await visibleOffer(db, id, userId);
  if (current.user_id !== userId) throw notYours();
  const now = nowIso();
  await db
    .updateTable("offers")
    .set({ status: "deleted", updated_at: now, closed_at: current.closed_at ?? now })
    .where("id", "=", id)
    .execute();
}

export async function closeOffer(db: Db, userId: string, id: string, reason: string | undefined) {
  const current = await visibleOffer(db, id, userId);
  if (current.user_id !== userId) throw notYours();
  if (current.status !== "active") throw offerNotActive();
  const now = nowIso();
  const closed: OfferTable = {
    ...current,
    status: "closed",
    close_reason: reason || null,
    closed_at: now,
    updated_at: now,
  };
  await db
    .updateTable("offers")
    .set({ status: closed.status, close_reason: closed.close_reason, closed_at: now, updated_at: now })
    .where("id", "=", id)
    .where("status", "=", "active")
    .execute();
  return offerRecord(db, closed);
}
