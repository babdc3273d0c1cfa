import type { DealEvent, DealRecord, DealRole } from "@quorvel/domain";
import { buyerShippingShare } from "@quorvel/domain";
import type { Kysely, Transaction } from "kysely";
import type { Database, DealTable } from "../../db/schema";
import { notFound } from "../../http/errors";
import { json } from "../../http/util";
import { people } from "../offers/service";
import {
  actionsFor,
  autoCompleteAt,
  type Circumstances,
  complaintUntil,
  type DealState,
  type Flow,
  handoverState,
  moneyMoved,
  handedOver,
  PHOTOS_REQUIRED_FROM_PHP,
  photosRequired,
  ratingEditableUntil,
  ratingWindowEndsAt,
} from "./machine";
import type { DealLine } from "./repository";

type Db = Kysely<Database> | Transaction<Database>;

export const stateOf = (row: DealTable): DealState => ({
  status: row.status as DealState["status"],
  deliveryMode: row.delivery_mode as DealState["deliveryMode"],
  confirmBy: (row.confirm_by ?? "buyer") as DealRole,
  total: row.total,
  flow: json<Flow>(row.flow_json, {}),
});

export const roleOf = (row: DealTable, userId: string): DealRole => (row.seller_id === userId ? "seller" : "buyer");
export const counterpartOf = (row: DealTable, userId: string) =>
  row.seller_id === userId ? row.buyer_id : row.seller_id;

/** A deal the user is a side of; anyone else learns nothing about it. */
export async function partyDeal(db: Db, userId: string, id: string): Promise<DealTable> {
  const row = await db
    .selectFrom("deals")
    .selectAll()
    .where("id", "=", id)
    .where((eb) => eb.or([eb("seller_id", "=", userId), eb("buyer_id", "=", userId)]))
    .executeTakeFirst();
  if (!row) throw notFound("no such deal");
  return row;
}

/** Open deals of the same two sides that this one could be combined into. */
export async function combineCandidates(db: Db, row: DealTable) {
  const rows = await db
    .selectFrom("deals")
    .selectAll()
    .where("seller_id", "=", row.seller_id)
    .where("buyer_id", "=", row.buyer_id)
    .where("status", "=", "confirmed")
    .where("id", "!=", row.id)
    .where("created_at", "<", row.created_at)
    .where("currency", "=", row.currency)
    .orderBy("created_at", "desc")
    .limit(20)
    .execute();
  return rows.filter((r) => {
    const f = stateOf(r).flow;
    return !handedOver(f) && !moneyMoved(f);
  });
}

export async function openMerge(db: Db, dealId: string) {
  return db
    .selectFrom("deal_merges")
    .selectAll()
    .where("from_deal_id", "=", dealId)
    .where("status", "=", "open")
    .executeTakeFirst();
}

/** What the rules need beyond the deal, as seen by `userId`. */
export async function circumstancesOf(db: Db, row: DealTable, userId: string, now: number): Promise<Circumstances> {
  const [rating, reports, merge, photos] = await Promise.all([
    db
      .selectFrom("deal_ratings")
      .select("created_at")
      .where("deal_id", "=", row.id)
      .where("rater_id", "=", userId)
      .executeTakeFirst(),
    db.selectFrom("deal_reports").select("kind").where("deal_id", "=", row.id).where("user_id", "=", userId).execute(),
    openMerge(db, row.id),
    db
      .selectFrom("deal_photos")
      .select((eb) => eb.fn.countAll<number>().as("n"))
      .where("deal_id", "=", row.id)
      .where("user_id", "=", row.seller_id)
      .where("role", "=", "sender")
      .executeTakeFirstOrThrow(),
  ]);
  return {
    now,
    rated: !!rating,
    ratingEditableUntil: rating ? ratingEditableUntil(rating.created_at) : null,
    reported: reports.some((r) => r.kind === "report"),
    complained: reports.some((r) => r.kind === "complaint"),
    mergeOpen: !!merge,
    combinable: await combinable(db, row, userId, !!merge),
    senderPhotos: Number(photos.n),
  };
}

/** Whether the buyer could combine this deal now; the candidates are only looked for then. */
async function combinable(db: Db, row: DealTable, userId: string, mergeOpen: boolean): Promise<boolean> {
  const f = stateOf(row).flow;
  if (row.buyer_id !== userId || row.status !== "confirmed" || mergeOpen || handedOver(f) || moneyMoved(f))
    return false;
  return (await combineCandidates(db, row)).length > 0;
}

const trackingUrlOf = (courier: string, number: string | undefined) =>
  number ? `https://www.google.com/search?q=${encodeURIComponent(`${courier} tracking ${number}`)}` : null;

/** The deal as `userId` reads it, with the steps open to them now. */
export async function dealRecordOf(db: Db, row: DealTable, userId: string, now = Date.now()): Promise<DealRecord> {
  const state = stateOf(row);
  const f = state.flow;
  const role = roleOf(row, userId);
  const them = role === "seller" ? "buyer" : "seller";
  const otherId = counterpartOf(row, userId);
  const [byId, ratings, photos, merge, reports, meetups] = await Promise.all([
    people(db, [otherId]),
    db.selectFrom("deal_ratings").selectAll().where("deal_id", "=", row.id).execute(),
    db
      .selectFrom("deal_photos")
      .select(["id", "user_id", "role", "created_at"])
      .where("deal_id", "=", row.id)
      .orderBy("created_at")
      .execute(),
    db
      .selectFrom("deal_merges")
      .selectAll()
      .where((eb) => eb.or([eb("from_deal_id", "=", row.id), eb("into_deal_id", "=", row.id)]))
      .where("status", "=", "open")
      .executeTakeFirst(),
    db.selectFrom("deal_reports").select("kind").where("deal_id", "=", row.id).where("user_id", "=", userId).execute(),
    state.deliveryMode === "meetup"
      ? db
          .selectFrom("deals")
          .select("id")
          .where((eb) => eb.or([eb("seller_id", "=", userId), eb("buyer_id", "=", userId)]))
          .where("status", "=", "completed")
          .where("delivery_mode", "=", "meetup")
          .limit(1)
          .execute()
      : Promise.resolve([{ id: "" }]),
  ]);
  const myRating = ratings.find((r) => r.rater_id === userId);
  const theirRating = ratings.find((r) => r.rater_id === otherId);
  const mergeOpen = !!merge && merge.from_deal_id === row.id;
  const c: Circumstances = {
    now,
    rated: !!myRating,
    ratingEditableUntil: myRating ? ratingEditableUntil(myRating.created_at) : null,
    reported: reports.some((r) => r.kind === "report"),
    complained: reports.some((r) => r.kind === "complaint"),
    mergeOpen,
    combinable: await combinable(db, row, userId, mergeOpen),
    senderPhotos: photos.filter((p) => p.user_id === row.seller_id && p.role === "sender").length,
  };
  const shipmentOf = (side: DealRole) =>
    f.shipment && side === "seller"
      ? {
          at: f.shipment.at,
          courier: f.shipment.courier,
          courierName: f.shipment.courierName ?? null,
          trackingNumber: f.shipment.trackingNumber ?? null,
          trackingUrl: trackingUrlOf(f.shipment.courierName ?? f.shipment.courier, f.shipment.trackingNumber),
        }
      : null;
  const share = f.fee ? buyerShippingShare(f.fee.amount, f.fee.paidBy) : 0;
  const ratingWindow = ratingWindowEndsAt(state);
  return {
    id: row.id,
    proposalId: row.proposal_id,
    offerId: row.offer_id,
    status: state.status,
    role,
    counterpart: byId.get(otherId) ?? null,
    deliveryMode: state.deliveryMode,
    actions: actionsFor(state, role, c),
    steps: {
      payer: role === "buyer",
      paidAt: f.paidAt ?? null,
      paymentReceivedAt: f.paymentReceivedAt ?? null,
      iGive: role === "seller",
      theyGive: role === "buyer",
      myShipment: shipmentOf(role),
      theirShipment: shipmentOf(them),
      receivedAt: f.receivedAt ?? null,
      myMetAt: f.metAt?.[role] ?? (role === "seller" ? (f.handoverScannedAt ?? null) : null),
      theirMetAt: f.metAt?.[them] ?? (them === "seller" ? (f.handoverScannedAt ?? null) : null),
    },
    total: { amount: row.total, currency: row.currency },
    lines: json<DealLine[]>(row.lines_json, []).map((l, i) => ({
      id: String(i),
      offerId: l.offerId,
      itemId: l.itemId,
      title: l.title,
      quantity: l.quantity,
      unitPrice: l.unitPrice,
    })),
    shipping:
      state.deliveryMode === "shipping"
        ? {
            fee: f.fee ? { amount: f.fee.amount, currency: row.currency } : null,
            feeNeeded: !f.fee,
            paidBy: f.fee?.paidBy ?? null,
            buyerShare: share,
            total: Math.round((row.total + share) * 100) / 100,
            photos: photos.map((p) => ({
              id: p.id,
              mine: p.user_id === userId,
              role: p.role,
              thumbUrl: `/v1/deals/${row.id}/photos/${p.id}/thumb`,
              createdAt: p.created_at,
            })),
            photosRequired: photosRequired(state),
            photosMinPhp: PHOTOS_REQUIRED_FROM_PHP,
            complaintUntil: complaintUntil(f),
            addressShared: !!f.addressSharedAt,
          }
        : null,
    meetup: state.deliveryMode === "meetup" ? (f.meetup ?? { place: null, at: null, spotId: null }) : null,
    meetupInfo:
      state.deliveryMode === "meetup"
        ? {
            firstMeetup: meetups.length === 0,
            theirAtSpotAt: f.atSpotAt?.[them] ?? null,
            myAtSpotAt: f.atSpotAt?.[role] ?? null,
            noShowByThem: f.noShowBy === them,
            noShowByMe: f.noShowBy === role,
            reschedule: f.reschedule
              ? {
                  byMe: f.reschedule.by === role,
                  at: f.reschedule.at,
                  place: f.reschedule.place,
                  spotId: f.reschedule.spotId,
                }
              : null,
            qr: handoverState(state, role),
          }
        : null,
    cancelRequestedBy: f.cancelRequestedBy ? (f.cancelRequestedBy === role ? "me" : "them") : null,
    payBy: f.payBy ?? null,
    combine: merge ? { id: merge.id, byMe: merge.requested_by === userId, intoDealId: merge.into_deal_id } : null,
    ratingGiven: myRating
      ? {
          id: myRating.id,
          stars: myRating.stars,
          comment: myRating.comment,
          tags: json<string[]>(myRating.tags_json, []),
          editableUntil: ratingEditableUntil(myRating.created_at),
        }
      : null,
    ratingWindowEndsAt: ratingWindow,
    // Their rating shows once both have rated, or when the window is over.
    ratingReceivedHidden: !!theirRating && !myRating && !!ratingWindow && now < Date.parse(ratingWindow),
    reportedByMe: c.reported,
    autoCompleteAt: state.status === "confirmed" ? autoCompleteAt(f) : null,
    createdAt: row.created_at,
    updatedAt: row.updated_at,
  };
}

export async function dealEventsOf(db: Db, row: DealTable, userId: string): Promise<DealEvent[]> {
  const rows = await db
    .selectFrom("deal_events")
    .selectAll()
    .where("deal_id", "=", row.id)
    .orderBy("created_at")
    .orderBy("id")
    .limit(500)
    .execute();
  const byId = await people(db, [counterpartOf(row, userId)]);
  return rows.map((e) => ({
    id: e.id,
    type: e.type,
    actor: e.actor_id === null ? "system" : e.actor_id === userId ? "me" : (byId.get(e.actor_id)?.username ?? "them"),
    createdAt: e.created_at,
    payload: json<Record<string, unknown>>(e.payload, {}),
  }));
}
