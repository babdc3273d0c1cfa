import type { z } from "zod";
import {
  type Currency,
  type openingAutofillBody,
  type openingCreateBody,
  type openingPatchBody,
  type openingsQuery,
  splitMinor,
  toMinor,
  fromMinor,
} from "@quorvel/domain";
import type { DB } from "../../db/database";
import type { OpeningPullTable, OpeningTable } from "../../db/schema";
import { ApiError, conflict, notFound } from "../../http/errors";
import { decodeCursor, encodeCursor, isTimeCursor, json, newId, nowIso } from "../../http/util";
import { normalizeName } from "../catalog/text";
import { InventoryRepository } from "../inventory/repository";
import { ownCopy } from "../inventory/service";
import { lotFactor } from "../inventory/value";
import { convertAmount, earliestDay, unitValueMinor } from "../portfolio/ledger";
import { ratesByDay, userCurrency } from "../portfolio/market";
import { OpeningRepository } from "./repository";

type PullRow = Awaited<ReturnType<OpeningRepository["pulls"]>>[number];

const today = () => new Date().toISOString().slice(0, 10);
const PER_OPENING_DECIMALS = 100;

/**
 * What each pulled copy cost: the opening's price split over every copy in minor units, so
 * the shares add up to the price exactly. Answers per pull line the groups of copies that
 * share one price (a line whose copies got unequal shares becomes two lots).
 */
export function pullCosts(
  totalMinor: number,
  quantities: number[],
): Array<Array<{ quantity: number; eachMinor: number }>> {
  const shares = splitMinor(
    totalMinor,
    quantities.reduce((s, q) => s + q, 0),
  );
  let next = 0;
  return quantities.map((quantity) => {
    const groups: Array<{ quantity: number; eachMinor: number }> = [];
    for (const share of shares.slice(next, next + quantity)) {
      const last = groups[groups.length - 1];
      if (last && last.eachMinor === share) last.quantity++;
      else groups.push({ quantity: 1, eachMinor: share });
    }
    next += quantity;
    return groups;
  });
}

export class OpeningService {
  private readonly repo: OpeningRepository;
  private readonly inventory: InventoryRepository;

  constructor(private readonly db: DB) {
    this.repo = new OpeningRepository(db);
    this.inventory = new InventoryRepository(db);
  }

  /**
   * Logs an opening in one transaction: the opened sealed copy leaves the collection, and each
   * pull comes in through the inventory's add path with its share of what the product cost.
   */
  async create(userId: string, body: z.infer<typeof openingCreateBody>) {
    const id = await this.db.transaction().execute(async (trx) => {
      const openedAt = body.openedAt ?? today();
      let setId = body.setId ?? null;
      let productItemId = body.productItemId ?? null;
      let price = body.pricePaid ?? null;
      let priceCurrency: string | null = body.pricePaid != null ? (body.currency ?? "PHP") : null;
      if (productItemId) {
        const product = await this.repo.item(trx, productItemId);
        if (product?.kind !== "sealed") throw notFound("no such sealed product");
        setId ??= product.set_id;
      }
      if (body.fromCopyId) {
        const sealed = await ownCopy(trx, userId, body.fromCopyId);
        const product = await this.repo.item(trx, sealed.item_id);
        if (product?.kind !== "sealed") throw conflict("only a sealed product can be opened");
        if (sealed.quantity - sealed.reserved_quantity < 1) throw conflict("this sealed product is reserved");
        productItemId ??= sealed.item_id;
        setId ??= product.set_id;
        // The product's price paid carries over to its pulls unless the opening names another.
        if (price === null && sealed.purchase_price !== null && sealed.purchase_currency) {
          price = sealed.purchase_price;
          priceCurrency = sealed.purchase_currency;
        }
        await this.inventory.disposeIn(trx, userId, sealed.id, {
          kind: "other",
          quantity: 1,
          at: openedAt,
          note: "opened",
          pending: false,
        });
      }
      if (setId && !(await trx.selectFrom("sets").select("id").where("id", "=", setId).executeTakeFirst()))
        throw notFound("no such set");
      const openingId = newId();
      const costs =
        price !== null && priceCurrency
          ? pullCosts(
              toMinor(price, priceCurrency),
              body.pulls.map((p) => p.quantity),
            )
          : null;
      const pulls: OpeningPullTable[] = [];
      for (const [idx, pull] of body.pulls.entries()) {
        let copyId: string | null = null;
        if (body.addToCollection) {
          for (const group of costs?.[idx] ?? [{ quantity: pull.quantity, eachMinor: null }]) {
            const added = await this.inventory.add(trx, userId, {
              itemId: pull.itemId,
              variant: pull.variant,
              quantity: group.quantity,
              acquiredHow: "pull",
              acquiredAt: openedAt,
              purchasePrice: group.eachMinor === null ? null : fromMinor(group.eachMinor, priceCurrency!),
              purchaseCurrency: group.eachMinor === null ? null : (priceCurrency as Currency),
            });
            copyId ??= added.copy.id;
          }
        } else {
          const item = await this.repo.item(trx, pull.itemId);
          if (!item) throw notFound("no such item");
          if (!json<string[]>(item.variants, []).includes(pull.variant))
            throw new ApiError(400, "validation_failed", "this item has no such variant", {
              issues: [{ path: `pulls.${idx}.variant`, message: "unknown variant" }],
            });
        }
        pulls.push({
          opening_id: openingId,
          idx,
          item_id: pull.itemId,
          variant: pull.variant,
          quantity: pull.quantity,
          copy_id: copyId,
        });
      }
      const opening: OpeningTable = {
        id: openingId,
        user_id: userId,
        product_item_id: productItemId,
        set_id: setId,
        from_copy_id: body.fromCopyId ?? null,
        place: body.place || null,
        opened_at: openedAt,
        price_paid: price,
        currency: priceCurrency,
        note: body.note || null,
        added_to_collection: body.addToCollection ? 1 : 0,
        created_at: nowIso(),
      };
      await this.repo.insert(trx, opening, pulls);
      return openingId;
    });
    return this.detail(userId, id);
  }

  private async summaries(rows: OpeningTable[]) {
    const names = await this.repo.names(
      rows.map((r) => r.product_item_id).filter((i): i is string => !!i),
      rows.map((r) => r.set_id).filter((i): i is string => !!i),
    );
    const pulls = await this.repo.pulls(rows.map((r) => r.id));
    return rows.map((r) => ({
      id: r.id,
      productItemId: r.product_item_id,
      productName: r.product_item_id ? (names.item.get(r.product_item_id) ?? null) : null,
      setId: r.set_id,
      setName: r.set_id ? (names.set.get(r.set_id) ?? null) : null,
      place: r.place,
      openedAt: r.opened_at,
      pricePaid: r.price_paid,
      currency: r.currency,
      pullCount: pulls.filter((p) => p.opening_id === r.id).reduce((s, p) => s + p.quantity, 0),
      createdAt: r.created_at,
    }));
  }

  async list(userId: string, q: z.infer<typeof openingsQuery>) {
    const rows = await this.repo.list(userId, {
      setId: q.setId,
      after: decodeCursor(q.cursor, isTimeCursor),
      limit: q.limit,
    });
    const page = rows.slice(0, q.limit);
    const last = rows.length > q.limit ? page[page.length - 1] : null;
    return {
      items: await this.summaries(page),
      nextCursor: last ? encodeCursor({ t: last.created_at, id: last.id }) : null,
    };
  }

  async detail(userId: string, id: string) {
    const row = await this.repo.own(this.db, userId, id);
    const [summary] = await this.summaries([row]);
    const { currency, perUsd } = await userCurrency(this.db, userId);
    const pulls = (await this.repo.pulls([id])).map((p) => this.pullView(p, currency, perUsd));
    const rates = await ratesByDay(this.db, [currency, row.currency ?? "USD"], row.opened_at);
    return {
      ...summary!,
      note: row.note,
      fromCopyId: row.from_copy_id,
      addedToCollection: row.added_to_collection === 1,
      valueCurrency: currency,
      pulledValueMinor: pulls.reduce((s, p) => s + (p.valueMinor ?? 0), 0),
      costMinor:
        row.price_paid !== null && row.currency
          ? convertAmount(row.price_paid, row.currency, currency, rates(row.opened_at))
          : null,
      pulls,
    };
  }

  private pullView(p: PullRow, currency: string, perUsd: Record<string, number>) {
    const factor = lotFactor({
      variant: p.variant,
      condition: "NM",
      sealed_condition: null,
      grader: null,
      grade: null,
      variants: p.variants,
      rarity: p.rarity,
      release_date: p.release_date,
    });
    const unit = unitValueMinor({ usd: p.usd, eur: p.eur }, factor, currency, perUsd);
    return {
      itemId: p.item_id,
      name: p.name,
      number: p.number,
      rarity: p.rarity,
      variant: p.variant,
      quantity: p.quantity,
      copyId: p.copy_id,
      valueMinor: unit === null ? null : unit * p.quantity,
    };
  }

  async patch(userId: string, id: string, body: z.infer<typeof openingPatchBody>) {
    const row = await this.repo.own(this.db, userId, id);
    const changes: Partial<OpeningTable> = {};
    if (body.place !== undefined) changes.place = body.place || null;
    if (body.openedAt !== undefined) changes.opened_at = body.openedAt;
    if (body.note !== undefined) changes.note = body.note || null;
    if (body.pricePaid !== undefined) {
      changes.price_paid = body.pricePaid;
      changes.currency = body.pricePaid === null ? null : (body.currency ?? row.currency ?? "PHP");
    }
    if (Object.keys(changes).length) await this.repo.update(userId, id, changes);
    return this.detail(userId, id);
  }

  /** Removes the log entry; the pulled copies stay in the collection as they are. */
  async remove(userId: string, id: string) {
    await this.repo.own(this.db, userId, id);
    await this.repo.remove(userId, id);
    return { deleted: true };
  }

  async ownedSealed(userId: string) {
    const rows = await this.repo.ownedSealed(userId);
    return {
      items: rows.map((r) => ({
        copyId: r.copy_id,
        itemId: r.item_id,
        name: r.name,
        setId: r.set_id,
        setName: r.set_name,
        productType: r.product_type,
        quantity: r.quantity - r.reserved_quantity,
      })),
    };
  }

  async products(q: { setId?: string; q?: string }) {
    const rows = await this.repo.products({ setId: q.setId, nameNorm: q.q ? normalizeName(q.q) : undefined });
    return {
      items: rows.map((r) => ({
        itemId: r.id,
        name: r.name,
        setId: r.set_id,
        setName: r.set_name,
        productType: r.product_type,
      })),
    };
  }

  async places(userId: string) {
    const rows = await this.repo.places(userId);
    return { items: rows.map((r) => ({ place: r.place!, count: Number(r.count) })) };
  }

  async rates(setId: string) {
    const set = await this.db.selectFrom("sets").select(["id", "name"]).where("id", "=", setId).executeTakeFirst();
    if (!set) throw notFound("no such set");
    const { openings, byRarity } = await this.repo.rates(setId);
    const rarities = byRarity
      .map((r) => ({
        rarity: r.rarity ?? "",
        pulls: Number(r.pulls),
        perOpening: openings
          ? Math.round((Number(r.pulls) / openings) * PER_OPENING_DECIMALS) / PER_OPENING_DECIMALS
          : 0,
      }))
      .sort((a, b) => a.pulls - b.pulls);
    return {
      setId: set.id,
      setName: set.name,
      openings,
      pulls: rarities.reduce((s, r) => s + r.pulls, 0),
      rarities,
    };
  }

  async stats(userId: string) {
    const rows = await this.repo.allOf(userId);
    const { currency, perUsd } = await userCurrency(this.db, userId);
    const first = earliestDay(
      rows.map((r) => r.opened_at),
      today(),
    );
    const rates = await ratesByDay(this.db, [currency, ...rows.map((r) => r.currency ?? "USD")], first);
    let spentMinor = 0;
    for (const r of rows)
      if (r.price_paid !== null && r.currency)
        spentMinor += convertAmount(r.price_paid, r.currency, currency, rates(r.opened_at)) ?? 0;
    const pulls = (await this.repo.pulls(rows.map((r) => r.id))).map((p) => this.pullView(p, currency, perUsd));
    let best: { itemId: string; name: string; valueMinor: number } | null = null;
    for (const p of pulls) {
      const each = p.valueMinor === null ? null : p.valueMinor / p.quantity;
      if (each !== null && (!best || each > best.valueMinor))
        best = { itemId: p.itemId, name: p.name, valueMinor: each };
    }
    return {
      currency,
      openings: rows.length,
      spentMinor,
      pulledValueMinor: pulls.reduce((s, p) => s + (p.valueMinor ?? 0), 0),
      bestPull: best,
    };
  }

  async autofill(userId: string, body: z.infer<typeof openingAutofillBody>) {
    let setId = body.setId ?? null;
    if (body.productItemId) {
      const product = await this.repo.item(this.db, body.productItemId);
      if (!product) throw notFound("no such product");
      setId = product.set_id;
    }
    const latest = await this.repo.latestOf(userId, { productItemId: body.productItemId, setId: setId ?? undefined });
    const anyLatest = latest ?? (await this.repo.latestOf(userId, {}));
    const names = await this.repo.names([], setId ? [setId] : []);
    return {
      setId,
      setName: setId ? (names.set.get(setId) ?? null) : null,
      place: anyLatest?.place ?? null,
      pricePaid: latest?.price_paid ?? null,
      currency: latest?.currency ?? null,
    };
  }
}
