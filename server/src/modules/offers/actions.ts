import type { Kysely } from "kysely";
import type { Database, OfferTable } from "../../db/schema";
import { ApiError } from "../../http/errors";
import { nowIso } from "../../http/util";
import { buildLines, notYours, offerLines, offerNotActive, offerRecord, visibleOffer } from "./service";
import type { OfferKind, OfferRecord } from "@quorvel/domain";

// What a seller does with an offer after listing it: move it up, list it again, mark it sold.

/** A bump puts an active offer back on top of the board; once a day keeps the board fair. */
export const BUMP_INTERVAL_MS = 24 * 60 * 60 * 1000;
/** A closed offer may come back this many times; after that the seller lists it anew. */
export const MAX_RELISTS = 5;

async function ownOffer(db: Kysely<Database>, userId: string, id: string, kind?: OfferKind): Promise<OfferTable> {
  const row = await visibleOffer(db, id, userId, kind);
  if (row.user_id !== userId) throw notYours();
  return row;
}

export async function bumpOffer(db: Kysely<Database>, userId: string, id: string, now = new Date()) {
  const row = await ownOffer(db, userId, id);
  if (row.status !== "active") throw offerNotActive();
  const next = Date.parse(row.listed_at) + BUMP_INTERVAL_MS;
  if (now.getTime() < next) {
    throw new ApiError(429, "too_many_bumps", "an offer can be bumped once a day", {
      retryAt: new Date(next).toISOString(),
    });
  }
  const at = now.toISOString();
  // The status check in the update makes two bumps at once count as one.
  const done = await db
    .updateTable("offers")
    .set({ listed_at: at, bumped_at: at, updated_at: at })
    .where("id", "=", id)
    .where("status", "=", "active")
    .where("listed_at", "=", row.listed_at)
    .executeTakeFirst();
  if (!done.numUpdatedRows) throw new ApiError(429, "too_many_bumps", "an offer can be bumped once a day");
  return offerRecord(db, { ...row, listed_at: at, bumped_at: at, updated_at: at });
}

/**
 * Where an offer stands when it comes back: a relist puts it on top of the board like a new
 * listing; resuming a bundle puts it back where it stood, as if it had never been away.
 */
export enum Place {
  Top = "top",
  Kept = "kept",
}

/**
 * Lists a closed offer again, with its lines checked against the inventory as they are now:
 * copies sold or given away since closing make the relist fail rather than sell what is gone.
 * Sold, hidden and deleted offers stay as they are.
 */
export async function relistOffer(
  db: Kysely<Database>,
  userId: string,
  id: string,
  hasOpenDeal: boolean,
  place: Place = Place.Top,
  kind?: OfferKind,
) {
  const row = await ownOffer(db, userId, id, kind);
  if (row.status !== "closed") throw new ApiError(409, "offer_not_relistable", "only a closed offer can be relisted");
  if (hasOpenDeal) throw new ApiError(409, "deal_open", "a deal of this offer is still open");
  if (row.relist_count >= MAX_RELISTS) {
    throw new ApiError(429, "too_many_relists", `an offer can be relisted ${MAX_RELISTS} times`, {
      limit: MAX_RELISTS,
    });
  }
  const lines = await offerLines(db, id);
  try {
    await buildLines(
      db,
      userId,
      id,
      lines.map((l) => ({ copyId: l.copy_id, quantity: l.quantity })),
    );
  } catch (err) {
    if (!(err instanceof ApiError)) throw err;
    throw place === Place.Kept
      ? new ApiError(409, "bundle_unavailable", "a copy of this bundle is no longer available", err.details)
      : new ApiError(409, "offer_not_relistable", "a copy of this offer is no longer available", err.details);
  }
  const now = nowIso();
  const listedAt = place === Place.Top ? now : row.listed_at;
  const relisted: OfferTable = {
    ...row,
    status: "active",
    close_reason: null,
    closed_at: null,
    listed_at: listedAt,
    updated_at: now,
    relist_count: row.relist_count + 1,
  };
  const done = await db
    .updateTable("offers")
    .set({
      status: "active",
      close_reason: null,
      closed_at: null,
      listed_at: listedAt,
      updated_at: now,
      relist_count: relisted.relist_count,
    })
    .where("id", "=", id)
    .where("status", "=", "closed")
    .executeTakeFirst();
  if (!done.numUpdatedRows) throw new ApiError(409, "offer_not_relistable", "the offer changed meanwhile");
  return offerRecord(db, relisted);
}

/** The seller's marker that the offer sold (on the board or elsewhere): it leaves the board. */
export async function markSold(db: Kysely<Database>, userId: string, id: string, kind?: "bundle") {
  const row = await visibleOffer(db, id, userId, kind);
  if (row.user_id !== userId) throw notYours();
  if (row.status !== "active" && row.status !== "closed") throw offerNotActive();
  const now = nowIso();
  await db
    .updateTable("offers")
    .set({ status: "sold", sold_at: now, closed_at: row.closed_at ?? now, updated_at: now })
    .where("id", "=", id)
    .where("status", "in", ["active", "closed"])
    .execute();
  return offerRecord(db, { ...row, status: "sold", sold_at: now, closed_at: row.closed_at ?? now, updated_at: now });
}

// ---------------------------------------------------------------------------------------
// Facebook post text

type PostLanguage = "en" | "taglish" | "fil";

const POST_PHRASES: Record<PostLanguage, Record<string, string>> = {
  en: {
    head: "WTS",
    each: "each",
    total: "for all",
    meetup: "Meetup",
    shipping: "Shipping",
    both: "Meetup or shipping",
    payment: "Payment",
    spots: "Meetup spots",
    link: "Deal safely on Quorvel",
  },
  taglish: {
    head: "WTS",
    each: "each",
    total: "for all na",
    meetup: "Meetup lang",
    shipping: "Shipping lang",
    both: "Meetup or shipping, G",
    payment: "MOP",
    spots: "Meetup spots",
    link: "Dito tayo mag-deal sa Quorvel",
  },
  fil: {
    head: "Binebenta",
    each: "bawat isa",
    total: "lahat na",
    meetup: "Meetup",
    shipping: "Padala",
    both: "Meetup o padala",
    payment: "Bayad",
    spots: "Lugar ng meetup",
    link: "Makipag-deal nang ligtas sa Quorvel",
  },
};

const PAYMENT_LABELS: Record<string, string> = {
  gcash: "GCash",
  maya: "Maya",
  bank_transfer: "Bank transfer",
  cash_meetup: "Cash on meetup",
  paypal: "PayPal",
  other: "Other",
};

function price(amount: number, currency: string): string {
  return `${currency} ${amount.toLocaleString("en-US", { minimumFractionDigits: 0, maximumFractionDigits: 2 })}`;
}

/**
 * A ready-to-paste post for a Facebook trading group: what is sold, the price, how it changes
 * hands, and the offer's address so that buyers come to the board to deal.
 */
export function facebookPost(offer: OfferRecord, language: PostLanguage, offerUrl: string): string {
  const words = POST_PHRASES[language];
  const lines: string[] = [`${words.head}: ${offer.title}`, ""];
  for (const line of offer.lines) {
    const number = line.item.number ? ` #${line.item.number}` : "";
    const grade = line.grader ? ` ${line.grader} ${line.grade ?? ""}`.trimEnd() : "";
    const quantity = line.quantity > 1 ? ` ×${line.quantity}` : "";
    lines.push(`• ${line.item.name} (${line.item.setName}${number}) ${line.condition}${grade}${quantity}`);
  }
  lines.push("");
  lines.push(`${price(offer.amount, offer.currency)} ${offer.kind === "single" ? words.each : words.total}`);
  lines.push(words[offer.delivery]);
  if (offer.meetupSpots && offer.delivery !== "shipping") lines.push(`${words.spots}: ${offer.meetupSpots}`);
  if (offer.paymentTags.length)
    lines.push(`${words.payment}: ${offer.paymentTags.map((t) => PAYMENT_LABELS[t] ?? t).join(", ")}`);
  if (offer.description) lines.push("", offer.description);
  lines.push("", `${words.link}: ${offerUrl}`);
  return lines.join("\n");
}

export const isPostLanguage = (v: string): v is PostLanguage => v in POST_PHRASES;
