import { RATING_WINDOW_MS, type RatingInput, type RatingRecord, ratingTagsFor } from "@quorvel/domain";
import { type Kysely, sql, type Transaction } from "kysely";
import type { Database, DealRatingTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { decodeCursor, encodeCursor, isOffset, json, newId } from "../../http/util";
import { actionsFor, notAllowed, ratingEditableUntil } from "../deals/machine";
import type { Deals } from "../deals/service";
import { circumstancesOf, counterpartOf, partyDeal, roleOf, stateOf } from "../deals/views";
import { people } from "../offers/service";

/**
 * Only the tags of the chosen star range and of the deal's way of handing over count: a low
 * rating says what went wrong, a high one what went well, three stars may say both.
 */
function checkTags(input: RatingInput, delivery: string | null): void {
  const offered = ratingTagsFor(delivery);
  const allowed = [
    ...(input.stars <= 3 ? offered.negative : []),
    ...(input.stars >= 3 ? offered.positive : []),
  ] as string[];
  const wrong = input.tags.findIndex((t) => !allowed.includes(t));
  if (wrong >= 0)
    throw new ApiError(400, "validation_failed", "that tag doesn't fit this rating", {
      issues: [{ path: `tags.${wrong}`, message: "that tag doesn't fit this rating" }],
    });
}

const tagsOf = (input: RatingInput) => JSON.stringify([...new Set(input.tags)]);

/**
 * Ratings of a deal's sides by each other. A rating is given once per side and deal, stays
 * editable for a week, and becomes public once both sides rated or the rating window closed.
 * The rated side may answer once.
 */
export class Ratings {
  constructor(
    private readonly db: Kysely<Database>,
    private readonly deals: Deals,
    private readonly clock: () => number = Date.now,
  ) {}

  async rate(userId: string, dealId: string, input: RatingInput) {
    await this.deals.run(async (trx) => {
      const row = await partyDeal(trx, userId, dealId);
      const now = this.clock();
      const c = await circumstancesOf(trx, row, userId, now);
      if (c.rated) throw new ApiError(409, "already_rated", "you already rated this deal");
      if (!actionsFor(stateOf(row), roleOf(row, userId), c).includes("rate")) throw notAllowed();
      checkTags(input, row.delivery_mode);
      const at = new Date(now).toISOString();
      const rating: DealRatingTable = {
        id: newId(),
        deal_id: dealId,
        rater_id: userId,
        ratee_id: counterpartOf(row, userId),
        stars: input.stars,
        tags_json: tagsOf(input),
        comment: input.comment || null,
        reply: null,
        replied_at: null,
        created_at: at,
        updated_at: at,
      };
      // The unique pair (deal, rater) keeps a second rating sent at the same moment out.
      const inserted = await trx
        .insertInto("deal_ratings")
        .values(rating)
        .onConflict((oc) => oc.columns(["deal_id", "rater_id"]).doNothing())
        .executeTakeFirst();
      if (!inserted.numInsertedOrUpdatedRows) throw new ApiError(409, "already_rated", "you already rated this deal");
      const note = { userId: rating.ratee_id, type: "deal_rated", data: { dealId } };
      return { row, stored: await this.deals.notifierStore(trx, [note]) };
    });
    return this.deals.record(userId, dealId);
  }

  async edit(userId: string, id: string, input: RatingInput): Promise<RatingRecord> {
    const rating = await this.db
      .selectFrom("deal_ratings")
      .selectAll()
      .where("id", "=", id)
      .where("rater_id", "=", userId)
      .executeTakeFirst();
    if (!rating) throw notFound("no such rating");
    const now = new Date(this.clock()).toISOString();
    if (now >= ratingEditableUntil(rating.created_at))
      throw new ApiError(409, "rating_locked", "a rating can only be edited for 7 days");
    const row = await partyDeal(this.db, userId, rating.deal_id);
    checkTags(input, row.delivery_mode);
    const changes = { stars: input.stars, tags_json: tagsOf(input), comment: input.comment || null, updated_at: now };
    await this.db
      .updateTable("deal_ratings")
      .set(changes)
      .where("id", "=", id)
      .where("rater_id", "=", userId)
      .execute();
    return (await this.views([{ ...rating, ...changes }]))[0];
  }

  async reply(userId: string, id: string, text: string): Promise<RatingRecord> {
    const rating = await this.db
      .selectFrom("deal_ratings")
      .selectAll()
      .where("id", "=", id)
      .where("ratee_id", "=", userId)
      .executeTakeFirst();
    if (!rating) throw notFound("no such rating");
    const now = new Date(this.clock()).toISOString();
    const done = await this.db
      .updateTable("deal_ratings")
      .set({ reply: text, replied_at: now })
      .where("id", "=", id)
      .where("ratee_id", "=", userId)
      .where("reply", "is", null)
      .executeTakeFirst();
    if (!done.numUpdatedRows) throw new ApiError(409, "already_replied", "you already answered this rating");
    return (await this.views([{ ...rating, reply: text, replied_at: now }]))[0];
  }

  /** The public ratings a user received, newest first, with their average. */
  async forUser(username: string, cursor: string | undefined, limit: number) {
    const user = await this.db.selectFrom("users").select("id").where("username", "=", username).executeTakeFirst();
    if (!user) throw notFound("no such user");
    const offset = decodeCursor(cursor, isOffset)?.o ?? 0;
    const closedBefore = new Date(this.clock() - RATING_WINDOW_MS).toISOString();
    const visible = this.db
      .selectFrom("deal_ratings as r")
      .innerJoin("deals as d", "d.id", "r.deal_id")
      .where("r.ratee_id", "=", user.id)
      .where((eb) =>
        eb.or([
          eb("d.closed_at", "<=", closedBefore),
          eb.exists(
            eb
              .selectFrom("deal_ratings as back")
              .select("back.id")
              .whereRef("back.deal_id", "=", "r.deal_id")
              .whereRef("back.rater_id", "=", "r.ratee_id"),
          ),
        ]),
      );
    const [rows, summary] = await Promise.all([
      visible
        .selectAll("r")
        .orderBy("r.created_at", "desc")
        .orderBy("r.id")
        .limit(limit + 1)
        .offset(offset)
        .execute(),
      visible
        .select([sql<number>`avg(r.stars)`.as("average"), sql<number>`count(*)`.as("count")])
        .executeTakeFirstOrThrow(),
    ]);
    return {
      average: summary.average === null ? null : Math.round(Number(summary.average) * 10) / 10,
      count: Number(summary.count),
      items: await this.views(rows.slice(0, limit)),
      nextCursor: rows.length > limit ? encodeCursor({ o: offset + limit }) : null,
    };
  }

  private async views(rows: DealRatingTable[]): Promise<RatingRecord[]> {
    if (!rows.length) return [];
    const byId = await people(this.db, [...new Set(rows.map((r) => r.rater_id))]);
    const modes = await this.db
      .selectFrom("deals")
      .select(["id", "delivery_mode"])
      .where(
        "id",
        "in",
        rows.map((r) => r.deal_id),
      )
      .execute();
    const mode = new Map(modes.map((m) => [m.id, m.delivery_mode]));
    return rows.map((r) => ({
      id: r.id,
      dealId: r.deal_id,
      stars: r.stars,
      tags: json<string[]>(r.tags_json, []),
      comment: r.comment,
      reply: r.reply,
      rater: {
        username: byId.get(r.rater_id)?.username ?? null,
        displayName: byId.get(r.rater_id)?.displayName ?? "",
      },
      deliveryMode: (mode.get(r.deal_id) ?? null) as RatingRecord["deliveryMode"],
      createdAt: r.created_at,
      updatedAt: r.updated_at,
    }));
  }
}

/** How many ratings a user has received from completed or closed deals, as traders are judged by. */
export async function ratingsReceived(db: Kysely<Database> | Transaction<Database>, userId: string): Promise<number> {
  const row = await db
    .selectFrom("deal_ratings")
    .select((eb) => eb.fn.countAll<number>().as("n"))
    .where("ratee_id", "=", userId)
    .executeTakeFirstOrThrow();
  return Number(row.n);
}
