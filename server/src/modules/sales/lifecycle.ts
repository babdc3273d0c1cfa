import type { OfferTable } from "../../db/schema";
import { ApiError } from "../../http/errors";
import { canonicalJson, json } from "../../http/util";
import { cancelJob, scheduleJob } from "../../jobs/scheduler";
import { freshSale, saleConfigOf, saleRow, saveSale, type Db } from "./repository";
import { auctionEndAllowed, refuse, suggestedEnd } from "./rules";

// How an offer's sale follows the offer: started when it is listed, started afresh when its
// format is edited before the first claim, and as a new round when it is relisted.

export const SALE_END_JOB = "sale-end";
export const endKey = (offerId: string) => `${SALE_END_JOB}:${offerId}`;

function badEnd(endsAt: string): ApiError {
  return new ApiError(400, "validation_failed", "the offer is not valid", {
    issues: [{ path: "sale.endsAt", message: "an auction ends between a minute and 30 days from now", endsAt }],
  });
}

async function start(db: Db, offer: OfferTable, round: number, prompt: string | null, now: number): Promise<void> {
  const sale = { ...(await freshSale(db, offer, new Date(now).toISOString(), round)), claim_prompt: prompt };
  await saveSale(db, sale);
  if (sale.ends_at)
    await scheduleJob(db, {
      kind: SALE_END_JOB,
      key: endKey(offer.id),
      runAt: new Date(sale.ends_at).toISOString(),
      payload: { offerId: offer.id },
    });
  else await cancelJob(db, endKey(offer.id));
}

/** Whether two stored sale formats say the same, whatever the form of their end time. */
function sameSale(a: string, b: string): boolean {
  const norm = (text: string) => {
    const sale = json<Record<string, unknown>>(text, {});
    return canonicalJson(typeof sale.endsAt === "string" ? { ...sale, endsAt: Date.parse(sale.endsAt) } : sale);
  };
  return norm(a) === norm(b);
}

/**
 * Keeps the sale row in step with a listed or edited offer, inside the caller's transaction.
 * `previous` is the offer before an edit (null for a new one). After the first claim or bid
 * the terms (format, price, lines) are locked; before it, the sale starts again from new terms.
 */
export async function prepareSale(
  db: Db,
  offer: OfferTable,
  previous: OfferTable | null,
  linesChanged = false,
  now = Date.now(),
) {
  const existing = await saleRow(db, offer.id);
  const saleChanged = !previous || !sameSale(previous.sale_json, offer.sale_json);
  const termsChanged = saleChanged || linesChanged || previous?.amount !== offer.amount;
  if (existing && !termsChanged) return;
  if (existing && existing.claim_count > 0) throw refuse("offer_locked");
  const config = saleConfigOf(offer);
  if (config.format === "fixed") {
    if (existing) await db.deleteFrom("sales").where("offer_id", "=", offer.id).execute();
    await cancelJob(db, endKey(offer.id));
    return;
  }
  if (config.format === "auction" && saleChanged && !auctionEndAllowed(config.endsAt, now)) throw badEnd(config.endsAt);
  await start(db, offer, existing?.round ?? 1, existing?.claim_prompt ?? null, now);
}

/**
 * Starts the next round of a relisted offer. An auction runs to `endsAt`, or to the suggested
 * end when none is given; the offer's stored format carries the new end.
 */
export async function restartSale(db: Db, offer: OfferTable, endsAt: string | undefined, now = Date.now()) {
  const config = saleConfigOf(offer);
  if (config.format === "fixed") return offer;
  let relisted = offer;
  if (config.format === "auction") {
    const end = endsAt ?? suggestedEnd(now).toISOString();
    if (!auctionEndAllowed(end, now)) throw badEnd(end);
    const sale_json = JSON.stringify({ ...config, endsAt: new Date(end).toISOString() });
    await db.updateTable("offers").set({ sale_json }).where("id", "=", offer.id).execute();
    relisted = { ...offer, sale_json };
  }
  const existing = await saleRow(db, offer.id);
  await start(db, relisted, (existing?.round ?? 0) + 1, existing?.claim_prompt ?? null, now);
  return relisted;
}

/** Checks a relist's end before anything changes, so that a bad end leaves the offer closed. */
export function checkRelistEnd(offer: OfferTable, endsAt: string | undefined, now = Date.now()): void {
  if (saleConfigOf(offer).format === "auction" && endsAt && !auctionEndAllowed(endsAt, now)) throw badEnd(endsAt);
}
