import type { Kysely } from "kysely";
import type { Database, BasketTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { nowIso } from "../../http/util";
import { blockedBetween } from "../conversations/service";
import { offerViews, people, visibleOffer } from "../offers/service";
import type { Proposals } from "../proposals/service";
import { MAX_BASKET_LINES, type BasketRecord } from "@quorvel/domain";

/** A basket lapses this long after it was started or last renewed. */
export const BASKET_TTL_MS = 7 * 24 * 60 * 60 * 1000;

const expiry = (from = Date.now()) => new Date(from + BASKET_TTL_MS).toISOString();

/**
 * A buyer's baskets, one per seller. Every query names the buyer, so nobody reaches another
 * user's basket; a line names its seller, so a basket never mixes sellers.
 */
export class Baskets {
  constructor(
    private readonly db: Kysely<Database>,
    private readonly proposals: Proposals,
  ) {}

  async list(userId: string): Promise<BasketRecord[]> {
    // Lapsed baskets go as they are read; their offers stay on the board.
    const now = nowIso();
    const lapsed = await this.db
      .selectFrom("baskets")
      .select("seller_id")
      .where("user_id", "=", userId)
      .where("expires_at", "<=", now)
      .execute();
    for (const b of lapsed) await this.clear(userId, b.seller_id);

    const baskets = await this.db
      .selectFrom("baskets")
      .selectAll()
      .where("user_id", "=", userId)
      .orderBy("created_at", "desc")
      .execute();
    if (!baskets.length) return [];
    const lines = await this.db
      .selectFrom("basket_lines")
      .selectAll()
      .where("user_id", "=", userId)
      .orderBy("added_at")
      .execute();
    const offers = lines.length
      ? await this.db
          .selectFrom("offers")
          .selectAll()
          .where(
            "id",
            "in",
            lines.map((l) => l.offer_id),
          )
          .execute()
      : [];
    const views = new Map((await offerViews(this.db, offers)).map((o) => [o.id, o]));
    const sellerById = await people(
      this.db,
      baskets.map((b) => b.seller_id),
    );
    return baskets.map((b) => {
      const own = lines
        .filter((l) => l.seller_id === b.seller_id && views.has(l.offer_id))
        .map((l) => {
          const offer = views.get(l.offer_id)!;
          const available =
            offer.status === "active" && (offer.kind === "bundle" ? l.quantity === 1 : l.quantity <= offer.quantity);
          return { offer, quantity: l.quantity, available };
        });
      const total = own.reduce((sum, l) => sum + l.offer.amount * l.quantity, 0);
      return {
        seller: sellerById.get(b.seller_id) ?? { id: b.seller_id, username: null, displayName: "" },
        lines: own,
        note: b.note,
        delivery: b.delivery as BasketRecord["delivery"],
        total: Math.round(total * 100) / 100,
        currency: own[0]?.offer.currency ?? null,
        createdAt: b.created_at,
        expiresAt: b.expires_at,
      };
    });
  }

  /** Adds an offer to the basket of its seller, or sets its quantity when it is there already. */
  async add(userId: string, offerId: string, quantity: number): Promise<BasketRecord[]> {
    const offer = await visibleOffer(this.db, offerId, userId);
    if (offer.user_id === userId) throw new ApiError(403, "own_offer", "this is your own offer");
    if (offer.status !== "active") throw new ApiError(409, "offer_not_active", "this offer is no longer open");
    if (await blockedBetween(this.db, userId, offer.user_id))
      throw new ApiError(403, "blocked", "you cannot trade with this user");
    const now = nowIso();
    await this.db.transaction().execute(async (trx) => {
      await trx
        .insertInto("baskets")
        .values({
          user_id: userId,
          seller_id: offer.user_id,
          note: null,
          delivery: null,
          created_at: now,
          expires_at: expiry(),
        })
        .onConflict((oc) => oc.columns(["user_id", "seller_id"]).doNothing())
        .execute();
      const count = await trx
        .selectFrom("basket_lines")
        .select((eb) => eb.fn.countAll<number>().as("n"))
        .where("user_id", "=", userId)
        .where("seller_id", "=", offer.user_id)
        .where("offer_id", "!=", offerId)
        .executeTakeFirstOrThrow();
      if (Number(count.n) >= MAX_BASKET_LINES)
        throw new ApiError(429, "too_many_basket_lines", `a basket holds ${MAX_BASKET_LINES} offers`, {
          limit: MAX_BASKET_LINES,
        });
      await trx
        .insertInto("basket_lines")
        .values({ user_id: userId, seller_id: offer.user_id, offer_id: offerId, quantity, added_at: now })
        .onConflict((oc) => oc.columns(["user_id", "offer_id"]).doUpdateSet({ quantity }))
        .execute();
    });
    return this.list(userId);
  }

  private async basket(userId: string, sellerId: string): Promise<BasketTable> {
    const row = await this.db
      .selectFrom("baskets")
      .selectAll()
      .where("user_id", "=", userId)
      .where("seller_id", "=", sellerId)
      .executeTakeFirst();
    if (!row) throw notFound("no such basket");
    return row;
  }

  async setLine(userId: string, sellerId: string, offerId: string, quantity: number) {
    const done = await this.db
      .updateTable("basket_lines")
      .set({ quantity })
      .where("user_id", "=", userId)
      .where("seller_id", "=", sellerId)
      .where("offer_id", "=", offerId)
      .executeTakeFirst();
    if (!done.numUpdatedRows) throw notFound("no such basket line");
    return this.list(userId);
  }

  async removeLine(userId: string, sellerId: string, offerId: string) {
    const done = await this.db
      .deleteFrom("basket_lines")
      .where("user_id", "=", userId)
      .where("seller_id", "=", sellerId)
      .where("offer_id", "=", offerId)
      .executeTakeFirst();
    if (!done.numDeletedRows) throw notFound("no such basket line");
    const left = await this.db
      .selectFrom("basket_lines")
      .select("offer_id")
      .where("user_id", "=", userId)
      .where("seller_id", "=", sellerId)
      .executeTakeFirst();
    if (!left) await this.clear(userId, sellerId);
    return this.list(userId);
  }

  async update(userId: string, sellerId: string, patch: { note?: string | null; delivery?: string | null }) {
    await this.basket(userId, sellerId);
    const set: Partial<BasketTable> = {};
    if (patch.note !== undefined) set.note = patch.note || null;
    if (patch.delivery !== undefined) set.delivery = patch.delivery;
    if (Object.keys(set).length)
      await this.db
        .updateTable("baskets")
        .set(set)
        .where("user_id", "=", userId)
        .where("seller_id", "=", sellerId)
        .execute();
    return this.list(userId);
  }

  async renew(userId: string, sellerId: string) {
    await this.basket(userId, sellerId);
    await this.db
      .updateTable("baskets")
      .set({ expires_at: expiry() })
      .where("user_id", "=", userId)
      .where("seller_id", "=", sellerId)
      .execute();
    return this.list(userId);
  }

  async remove(userId: string, sellerId: string) {
    await this.basket(userId, sellerId);
    await this.clear(userId, sellerId);
    return this.list(userId);
  }

  private async clear(userId: string, sellerId: string) {
    await this.db.transaction().execute(async (trx) => {
      await trx.deleteFrom("basket_lines").where("user_id", "=", userId).where("seller_id", "=", sellerId).execute();
      await trx.deleteFrom("baskets").where("user_id", "=", userId).where("seller_id", "=", sellerId).execute();
    });
  }

  /**
   * Sends the basket to its seller as one deal request. A line that is no longer available
   * fails the whole send with `basket_has_unavailable` and leaves the basket as it was, so the
   * buyer can remove that line and try again; a sent basket is emptied.
   */
  async send(userId: string, sellerId: string, input: { delivery?: string; note?: string; proposedTotal?: number }) {
    const basket = await this.basket(userId, sellerId);
    const lines = await this.db
      .selectFrom("basket_lines")
      .selectAll()
      .where("user_id", "=", userId)
      .where("seller_id", "=", sellerId)
      .orderBy("added_at")
      .execute();
    if (!lines.length) throw notFound("no such basket");
    const delivery = (input.delivery ?? basket.delivery) as "shipping" | "meetup" | null;
    if (!delivery)
      throw new ApiError(400, "validation_failed", "choose shipping or a meetup", {
        issues: [{ path: "delivery", message: "required" }],
      });
    const note = input.note ?? basket.note ?? undefined;
    let proposal: Awaited<ReturnType<Proposals["request"]>>;
    try {
      proposal = await this.proposals.request(userId, lines[0].offer_id, {
        lines: lines.map((l) => ({ offerId: l.offer_id, quantity: l.quantity })),
        delivery,
        ...(note ? { note } : {}),
        ...(input.proposedTotal === undefined ? {} : { proposedTotal: input.proposedTotal }),
      });
    } catch (err) {
      if (
        err instanceof ApiError &&
        ["request_line_unavailable", "offer_not_active", "copy_unavailable"].includes(err.code)
      )
        throw new ApiError(409, "basket_has_unavailable", "a card is no longer available", err.details);
      if (err instanceof ApiError && err.status === 404)
        throw new ApiError(409, "basket_has_unavailable", "a card is no longer available");
      throw err;
    }
    await this.clear(userId, sellerId);
    return proposal;
  }
}
