import { canSee, relationTo } from "../friends/relations";
import { blockedBetween } from "../conversations/service";
import type { Kysely, Transaction } from "kysely";
import {
  WISHLIST_LIMITS,
  type WishItemInput,
  type WishItemRecord,
  type WishlistDetail,
  type WishlistInput,
  type WishlistRecord,
  type wishAlertInput,
  type wishItemPatch,
  type wishlistPatch,
} from "@quorvel/domain";
import type { z } from "zod";
import type { Database } from "../../db/schema";
import { isUniqueViolation } from "../../db/database";
import { ApiError, conflict, notFound } from "../../http/errors";
import { json, newId, nowIso } from "../../http/util";
import { inChunks, itemViews, ownedCounts } from "./items";
import type { WishlistItemTable, WishlistTable } from "./tables";

type Db = Kysely<Database> | Transaction<Database>;

const tooManyWishlists = () =>
  new ApiError(409, "too_many_wishlists", `at most ${WISHLIST_LIMITS.wishlistsPerUser} wishlists`, {
    limit: WISHLIST_LIMITS.wishlistsPerUser,
  });
const tooManyItems = () =>
  new ApiError(409, "too_many_wishlist_items", `at most ${WISHLIST_LIMITS.itemsPerWishlist} cards on a wishlist`, {
    limit: WISHLIST_LIMITS.itemsPerWishlist,
  });
const unknownItems = (issues: { path: string; code: string; message: string }[]) =>
  new ApiError(400, "validation_failed", "some cards or printings are not in the catalogue", { issues });

/** The user's wishlist; another user's answers as if it did not exist. */
export async function ownWishlist(db: Db, userId: string, id: string): Promise<WishlistTable> {
  const row = await db
    .selectFrom("wishlists")
    .selectAll()
    .where("id", "=", id)
    .where("user_id", "=", userId)
    .executeTakeFirst();
  if (!row) throw notFound("no such wishlist");
  return row;
}

async function counts(db: Db, ids: string[]) {
  const rows = ids.length
    ? await db
        .selectFrom("wishlist_items")
        .select([
          "wishlist_id",
          (eb) => eb.fn.countAll<number>().as("items"),
          (eb) => eb.fn.count<number>("target_price").as("alerts"),
        ])
        .where("wishlist_id", "in", ids)
        .groupBy("wishlist_id")
        .execute()
    : [];
  return new Map(rows.map((r) => [r.wishlist_id, { items: Number(r.items), alerts: Number(r.alerts) }]));
}

function wishlistView(row: WishlistTable, n: { items: number; alerts: number } | undefined): WishlistRecord {
  return {
    id: row.id,
    name: row.name,
    description: row.description,
    visibility: row.visibility as WishlistRecord["visibility"],
    source: row.source as WishlistRecord["source"],
    sourceId: row.source_id,
    itemCount: n?.items ?? 0,
    alertCount: n?.alerts ?? 0,
    createdAt: row.created_at,
    updatedAt: row.updated_at,
  };
}

export async function listWishlists(db: Db, userId: string): Promise<WishlistRecord[]> {
  const rows = await db
    .selectFrom("wishlists")
    .selectAll()
    .where("user_id", "=", userId)
    .orderBy("created_at")
    .orderBy("id")
    .execute();
  const n = await counts(
    db,
    rows.map((r) => r.id),
  );
  return rows.map((r) => wishlistView(r, n.get(r.id)));
}

export async function wishlistRecord(db: Db, row: WishlistTable): Promise<WishlistRecord> {
  return wishlistView(row, (await counts(db, [row.id])).get(row.id));
}

export async function itemRecords(db: Db, userId: string, rows: WishlistItemTable[]): Promise<WishItemRecord[]> {
  const itemIds = rows.map((r) => r.item_id);
  const [views, owned] = await Promise.all([itemViews(db, itemIds), ownedCounts(db, userId, itemIds)]);
  return rows.map((r) => ({
    id: r.id,
    wishlistId: r.wishlist_id,
    itemId: r.item_id,
    variant: r.variant || null,
    quantity: r.quantity,
    priority: r.priority as WishItemRecord["priority"],
    targetPrice: r.target_price,
    currency: r.target_price === null ? null : r.currency,
    alertEnabled: r.alert_enabled === 1,
    alertState: r.alert_state as WishItemRecord["alertState"],
    alertFiredAt: r.alert_fired_at,
    note: r.note,
    owned: owned.of(r.item_id, r.variant),
    item: views.get(r.item_id) ?? null,
    createdAt: r.created_at,
  }));
}

const PRIORITY_ORDER = { high: 0, normal: 1, low: 2 } as Record<string, number>;

/**
 * A wishlist the user may read: their own, or another user's shared with them by its
 * visibility (friends or public). Others answer as if it did not exist.
 */
async function readableWishlist(db: Db, userId: string, id: string): Promise<WishlistTable> {
  const row = await db.selectFrom("wishlists").selectAll().where("id", "=", id).executeTakeFirst();
  if (!row) throw notFound("no such wishlist");
  if (row.user_id === userId) return row;
  if (await blockedBetween(db, userId, row.user_id)) throw notFound("no such wishlist");
  if (!canSee(row.visibility, await relationTo(db, userId, row.user_id))) throw notFound("no such wishlist");
  return row;
}

export async function wishlistDetail(db: Db, userId: string, id: string): Promise<WishlistDetail> {
  const row = await readableWishlist(db, userId, id);
  const rows = await db.selectFrom("wishlist_items").selectAll().where("wishlist_id", "=", id).execute();
  rows.sort(
    (a, b) =>
      (PRIORITY_ORDER[a.priority] ?? 1) - (PRIORITY_ORDER[b.priority] ?? 1) || b.created_at.localeCompare(a.created_at),
  );
  const [record, items] = await Promise.all([wishlistRecord(db, row), itemRecords(db, userId, rows)]);
  if (row.user_id === userId) return { ...record, items };
  // Price targets, alerts and notes are the owner's own; others see the cards wanted.
  return {
    ...record,
    alertCount: 0,
    items: items.map((i) => ({
      ...i,
      targetPrice: null,
      currency: null,
      alertEnabled: false,
      alertState: null,
      alertFiredAt: null,
      note: null,
    })),
  };
}

export async function createWishlist(
  db: Kysely<Database>,
  userId: string,
  input: WishlistInput,
  source: { kind: "manual" | "collection" | "deck"; id?: string } = { kind: "manual" },
): Promise<WishlistTable> {
  return db.transaction().execute(async (trx) => {
    const { n } = await trx
      .selectFrom("wishlists")
      .select((eb) => eb.fn.countAll<number>().as("n"))
      .where("user_id", "=", userId)
      .executeTakeFirstOrThrow();
    if (Number(n) >= WISHLIST_LIMITS.wishlistsPerUser) throw tooManyWishlists();
    const now = nowIso();
    const row: WishlistTable = {
      id: newId(),
      user_id: userId,
      name: input.name,
      description: input.description ? input.description : null,
      visibility: input.visibility,
      source: source.kind,
      source_id: source.id ?? null,
      alerts_enabled: 1,
      created_at: now,
      updated_at: now,
    };
    await trx.insertInto("wishlists").values(row).execute();
    return row;
  });
}

export async function editWishlist(db: Db, userId: string, id: string, patch: z.output<typeof wishlistPatch>) {
  const row = await ownWishlist(db, userId, id);
  const next: WishlistTable = {
    ...row,
    name: patch.name ?? row.name,
    description: patch.description === undefined ? row.description : patch.description || null,
    visibility: patch.visibility ?? row.visibility,
    updated_at: nowIso(),
  };
  await db
    .updateTable("wishlists")
    .set({ name: next.name, description: next.description, visibility: next.visibility, updated_at: next.updated_at })
    .where("id", "=", id)
    .where("user_id", "=", userId)
    .execute();
  return next;
}

export async function deleteWishlist(db: Db, userId: string, id: string): Promise<void> {
  await ownWishlist(db, userId, id);
  await db.deleteFrom("wishlists").where("id", "=", id).where("user_id", "=", userId).execute();
}

/** The printings of each item the catalogue knows. */
async function knownVariants(db: Db, itemIds: string[]): Promise<Map<string, string[]>> {
  const rows = await inChunks(itemIds, (chunk) =>
    db.selectFrom("items").select(["id", "variants"]).where("id", "in", chunk).execute(),
  );
  return new Map(rows.map((r) => [r.id, json<string[]>(r.variants, [])]));
}

function rowIssues(known: Map<string, string[]>, row: { itemId: string; variant?: string | null }, path: string) {
  const variants = known.get(row.itemId);
  if (!variants)
    return [{ path: `${path}.itemId`, code: "unknown_item", message: `no card ${row.itemId} in the catalogue` }];
  if (row.variant && !variants.includes(row.variant))
    return [{ path: `${path}.variant`, code: "unknown_variant", message: `one of ${variants.join(", ")}` }];
  return [];
}

/**
 * Puts cards on one of the user's wishlists: the single way rows are made, for the
 * wishlist screens, decks, set pages and collections alike. Cards must exist in the
 * catalogue (an unknown id refuses the whole request, naming each bad row). A card already
 * on the list (same printing) is skipped and reported, or with `merge` has its wanted
 * quantity raised to the requested one. The list's size limit counts the rows after adding.
 */
export async function addWishItems(
  db: Kysely<Database>,
  userId: string,
  wishlistId: string,
  inputs: WishItemInput[],
  options: { merge?: boolean } = {},
): Promise<{
  added: WishlistItemTable[];
  updated: number;
  skipped: { index: number; itemId: string; reason: string }[];
}> {
  return db.transaction().execute(async (trx) => {
    await ownWishlist(trx, userId, wishlistId);
    const itemIds = [...new Set(inputs.map((i) => i.itemId))];
    const known = await knownVariants(trx, itemIds);
    const issues = inputs.flatMap((input, index) => rowIssues(known, input, `items.${index}`));
    if (issues.length) throw unknownItems(issues);

    const existing = await inChunks(itemIds, (chunk) =>
      trx
        .selectFrom("wishlist_items")
        .selectAll()
        .where("wishlist_id", "=", wishlistId)
        .where("item_id", "in", chunk)
        .execute(),
    );
    const byKey = new Map(existing.map((r) => [`${r.item_id}|${r.variant}`, r]));
    const now = nowIso();
    const added: WishlistItemTable[] = [];
    const skipped: { index: number; itemId: string; reason: string }[] = [];
    const raised: WishlistItemTable[] = [];
    inputs.forEach((input, index) => {
      const key = `${input.itemId}|${input.variant ?? ""}`;
      const present = byKey.get(key);
      if (present) {
        if (options.merge && present.quantity < input.quantity) {
          present.quantity = input.quantity;
          present.updated_at = now;
          raised.push(present);
        } else skipped.push({ index, itemId: input.itemId, reason: "already_on_list" });
        return;
      }
      const row: WishlistItemTable = {
        id: newId(),
        wishlist_id: wishlistId,
        user_id: userId,
        item_id: input.itemId,
        variant: input.variant ?? "",
        quantity: input.quantity,
        priority: input.priority,
        target_price: input.targetPrice ?? null,
        currency: input.targetPrice ? (input.currency ?? "USD") : null,
        alert_enabled: 1,
        alert_state: null,
        alert_fired_at: null,
        note: input.note ? input.note : null,
        created_at: now,
        updated_at: now,
      };
      byKey.set(key, row);
      added.push(row);
    });

    const { n } = await trx
      .selectFrom("wishlist_items")
      .select((eb) => eb.fn.countAll<number>().as("n"))
      .where("wishlist_id", "=", wishlistId)
      .executeTakeFirstOrThrow();
    if (Number(n) + added.length > WISHLIST_LIMITS.itemsPerWishlist) throw tooManyItems();
    for (let i = 0; i < added.length; i += 100)
      await trx
        .insertInto("wishlist_items")
        .values(added.slice(i, i + 100))
        .execute();
    for (const row of raised)
      await trx
        .updateTable("wishlist_items")
        .set({ quantity: row.quantity, updated_at: now })
        .where("id", "=", row.id)
        .execute();
    if (added.length || raised.length)
      await trx.updateTable("wishlists").set({ updated_at: now }).where("id", "=", wishlistId).execute();
    return { added, updated: raised.length, skipped };
  });
}

async function ownRow(db: Db, userId: string, wishlistId: string, rowId: string): Promise<WishlistItemTable> {
  const row = await db
    .selectFrom("wishlist_items")
    .selectAll()
    .where("id", "=", rowId)
    .where("wishlist_id", "=", wishlistId)
    .where("user_id", "=", userId)
    .executeTakeFirst();
  if (!row) throw notFound("no such wishlist row");
  return row;
}

export async function editWishItem(
  db: Db,
  userId: string,
  wishlistId: string,
  rowId: string,
  patch: z.output<typeof wishItemPatch>,
): Promise<WishlistItemTable> {
  const row = await ownRow(db, userId, wishlistId, rowId);
  const next: WishlistItemTable = { ...row, updated_at: nowIso() };
  if (patch.variant) {
    const issues = rowIssues(
      await knownVariants(db, [row.item_id]),
      { itemId: row.item_id, variant: patch.variant },
      "",
    );
    if (issues.length) throw unknownItems(issues.map((i) => ({ ...i, path: "variant" })));
  }
  if (patch.variant !== undefined) next.variant = patch.variant ?? "";
  if (patch.quantity !== undefined) next.quantity = patch.quantity;
  if (patch.priority !== undefined) next.priority = patch.priority;
  if (patch.note !== undefined) next.note = patch.note || null;
  if (patch.alertEnabled !== undefined) next.alert_enabled = patch.alertEnabled ? 1 : 0;
  if (patch.targetPrice !== undefined || patch.currency !== undefined)
    Object.assign(next, targetColumns(row, patch.targetPrice, patch.currency));
  try {
    await db
      .updateTable("wishlist_items")
      .set({
        variant: next.variant,
        quantity: next.quantity,
        priority: next.priority,
        note: next.note,
        alert_enabled: next.alert_enabled,
        target_price: next.target_price,
        currency: next.currency,
        alert_state: next.alert_state,
        alert_fired_at: next.alert_fired_at,
        updated_at: next.updated_at,
      })
      .where("id", "=", rowId)
      .execute();
  } catch (err) {
    // Changing the printing onto one the list already holds would make two rows of one card.
    if (isUniqueViolation(err)) throw conflict("this printing is already on the list");
    throw err;
  }
  return next;
}

/**
 * The columns of a new target. A changed target starts the alert afresh: the job decides
 * anew which side of it the price stands on, so a lowered target can fire again.
 */
export function targetColumns(
  row: Pick<WishlistItemTable, "target_price" | "currency" | "alert_state" | "alert_fired_at">,
  targetPrice: number | null | undefined,
  currency: string | undefined,
) {
  const price = targetPrice === undefined ? row.target_price : targetPrice;
  const cur = price === null ? null : (currency ?? row.currency ?? "USD");
  const changed = price !== row.target_price || cur !== row.currency;
  return {
    target_price: price,
    currency: cur,
    alert_state: changed ? null : row.alert_state,
    alert_fired_at: changed ? null : row.alert_fired_at,
  };
}

export async function setAlert(
  db: Db,
  userId: string,
  wishlistId: string,
  input: z.output<typeof wishAlertInput>,
): Promise<WishlistItemTable> {
  return editWishItem(db, userId, wishlistId, input.itemRowId, {
    targetPrice: input.targetPrice,
    currency: input.currency,
    alertEnabled: input.enabled,
  });
}

export async function deleteWishItems(db: Db, userId: string, wishlistId: string, ids: string[]): Promise<number> {
  await ownWishlist(db, userId, wishlistId);
  const result = await db
    .deleteFrom("wishlist_items")
    .where("wishlist_id", "=", wishlistId)
    .where("user_id", "=", userId)
    .where("id", "in", ids)
    .executeTakeFirst();
  return Number(result.numDeletedRows);
}

/** Removes the rows the user now owns enough copies of (of the wanted printing, if named). */
export async function removeAcquired(db: Db, userId: string, wishlistId: string): Promise<number> {
  await ownWishlist(db, userId, wishlistId);
  const rows = await db.selectFrom("wishlist_items").selectAll().where("wishlist_id", "=", wishlistId).execute();
  const owned = await ownedCounts(
    db,
    userId,
    rows.map((r) => r.item_id),
  );
  const done = rows.filter((r) => owned.of(r.item_id, r.variant) >= r.quantity).map((r) => r.id);
  if (!done.length) return 0;
  await inChunks(done, async (chunk) => {
    await db.deleteFrom("wishlist_items").where("id", "in", chunk).execute();
    return [];
  });
  return done.length;
}

export async function setAlertsEnabled(db: Db, userId: string, wishlistId: string, enabled: boolean) {
  await ownWishlist(db, userId, wishlistId);
  await db
    .updateTable("wishlists")
    .set({ alerts_enabled: enabled ? 1 : 0, updated_at: nowIso() })
    .where("id", "=", wishlistId)
    .execute();
}

export async function alertRows(db: Db, userId: string, wishlistId: string) {
  const list = await ownWishlist(db, userId, wishlistId);
  const rows = await db
    .selectFrom("wishlist_items")
    .selectAll()
    .where("wishlist_id", "=", wishlistId)
    .where("target_price", "is not", null)
    .orderBy("created_at")
    .execute();
  return { enabled: list.alerts_enabled === 1, items: await itemRecords(db, userId, rows) };
}

/** Every wished row of the user, for the hearts on card tiles. */
export async function wishedItems(db: Db, userId: string) {
  const rows = await db
    .selectFrom("wishlist_items")
    .select(["id", "wishlist_id", "item_id", "variant", "priority", "target_price", "currency"])
    .where("user_id", "=", userId)
    .orderBy("item_id")
    .execute();
  return rows.map((r) => ({
    itemId: r.item_id,
    variant: r.variant || null,
    wishlistId: r.wishlist_id,
    itemRowId: r.id,
    priority: r.priority as WishItemRecord["priority"],
    targetPrice: r.target_price,
    currency: r.target_price === null ? null : r.currency,
  }));
}

export async function wishlistItemIds(db: Db, userId: string, wishlistId: string) {
  await ownWishlist(db, userId, wishlistId);
  const rows = await db
    .selectFrom("wishlist_items")
    .select(["id", "item_id"])
    .where("wishlist_id", "=", wishlistId)
    .execute();
  return { ids: rows.map((r) => r.id), itemIds: [...new Set(rows.map((r) => r.item_id))] };
}
