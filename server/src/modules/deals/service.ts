import { holdRow } from "../../db/row-lock";
import type { DealAction, DealDetail, DealRecord, DealRole } from "@quorvel/domain";
import type { Kysely, Transaction } from "kysely";
import type { CopyTable, Database, DealTable, NotificationTable } from "../../db/schema";
import { ApiError } from "../../http/errors";
import { decodeCursor, encodeCursor, isOffset, json, newId } from "../../http/util";
import { cancelJob, scheduleJob } from "../../jobs/scheduler";
import { saveCopy } from "../inventory/service";
import type { NotificationEvent, Notifier } from "../notifications/service";
import type { EventBus } from "../realtime/bus";
import { giveStrike } from "../strikes/service";
import {
  actionsFor,
  alreadyDone,
  applyStep,
  autoComplete,
  autoCompleteAt,
  notAllowed,
  type Outcome,
  payByPassed,
  photosRequired,
  type StepInput,
} from "./machine";
import {
  AUTO_COMPLETE_JOB,
  autoCompleteJob,
  type DealLine,
  PAY_BY_JOB,
  payByJob,
  REMINDER_JOB,
  reminderJob,
} from "./repository";
import { circumstancesOf, counterpartOf, dealEventsOf, dealRecordOf, partyDeal, roleOf, stateOf } from "./views";

type Trx = Transaction<Database>;

// The meetup reminder comes two hours before the time; the reminder to confirm a parcel's
// arrival three days before the deal completes by itself.
const MEETUP_REMINDER_AHEAD_MS = 2 * 60 * 60 * 1000;
const ARRIVAL_REMINDER_AHEAD_MS = 3 * 86_400_000;

const TAB_STATUSES = {
  open: ["pending", "confirmed"],
  completed: ["completed"],
  cancelled: ["cancelled"],
} as const;

/** The work of one step inside its transaction: the stored notifications to push after commit. */
export interface StepResult {
  row: DealTable;
  stored: NotificationTable[];
}

/**
 * The deals of the trading board. Every step is one transaction that reads the deal, checks
 * that the caller is a side and that the step is open to them now, and writes the new state
 * only if nobody changed the deal meanwhile. A step repeated after it took effect answers the
 * deal as it is; the other side hears of every change at once.
 */
export class Deals {
  constructor(
    private readonly db: Kysely<Database>,
    private readonly notifier: Notifier,
    private readonly live: Pick<EventBus, "publish">,
    private readonly clock: () => number = Date.now,
  ) {}

  async detail(userId: string, id: string): Promise<DealDetail> {
    const row = await partyDeal(this.db, userId, id);
    return {
      deal: await dealRecordOf(this.db, row, userId, this.clock()),
      events: await dealEventsOf(this.db, row, userId),
    };
  }

  async record(userId: string, id: string): Promise<DealRecord> {
    return dealRecordOf(this.db, await partyDeal(this.db, userId, id), userId, this.clock());
  }

  async list(userId: string, tab: keyof typeof TAB_STATUSES, cursor: string | undefined, limit: number) {
    const offset = decodeCursor(cursor, isOffset)?.o ?? 0;
    const rows = await this.db
      .selectFrom("deals")
      .selectAll()
      .where((eb) => eb.or([eb("seller_id", "=", userId), eb("buyer_id", "=", userId)]))
      .where("status", "in", TAB_STATUSES[tab])
      .orderBy("updated_at", "desc")
      .orderBy("id")
      .limit(limit + 1)
      .offset(offset)
      .execute();
    const now = this.clock();
    const items = await Promise.all(rows.slice(0, limit).map((r) => dealRecordOf(this.db, r, userId, now)));
    return { items, nextCursor: rows.length > limit ? encodeCursor({ o: offset + limit }) : null };
  }

  /** One step of the state machine, as the side `userId` takes it. */
  async step(userId: string, id: string, action: DealAction, input: StepInput = {}): Promise<DealRecord> {
    await this.run(async (trx) => {
      // A step repeated at the same moment waits for the first and then finds it taken.
      await holdRow(trx, "deals", id);
      const row = await partyDeal(trx, userId, id);
      const role = roleOf(row, userId);
      const state = stateOf(row);
      if (alreadyDone(action, state, role)) return { row, stored: [] };
      const now = this.clock();
      const c = await circumstancesOf(trx, row, userId, now);
      if (!actionsFor(state, role, c).includes(action)) throw notAllowed();
      if (action === "shipped" && photosRequired(state) && c.senderPhotos === 0)
        throw new ApiError(
          409,
          "handover_photos_required",
          "add at least one handover photo before marking as shipped",
        );
      if ((action === "reschedule" || action === "set_delivery") && input.meetupAt && Date.parse(input.meetupAt) <= now)
        throw new ApiError(400, "validation_failed", "the meetup time must lie in the future", {
          issues: [{ path: "meetupAt", message: "must lie in the future" }],
        });
      return this.commit(trx, row, applyStep(action, state, role, input, now), userId);
    });
    return this.record(userId, id);
  }

  /** The seller corrects the courier or tracking number of a parcel still on its way. */
  async updateTracking(userId: string, id: string, input: StepInput): Promise<DealRecord> {
    await this.run(async (trx) => {
      const row = await partyDeal(trx, userId, id);
      const state = stateOf(row);
      const shipment = state.flow.shipment;
      if (roleOf(row, userId) !== "seller" || state.status !== "confirmed" || !shipment || state.flow.receivedAt)
        throw notAllowed();
      const flow = {
        ...state.flow,
        shipment: {
          ...shipment,
          courier: input.courier ?? shipment.courier,
          courierName: input.courier === "other" ? input.courierName : undefined,
          trackingNumber: input.trackingNumber,
        },
      };
      const out: Outcome = { status: state.status, deliveryMode: state.deliveryMode, flow, events: [] };
      return this.commit(trx, row, out, userId);
    });
    return this.record(userId, id);
  }

  /** Runs a step's transaction and pushes its notifications once it has committed. */
  async run(work: (trx: Trx) => Promise<StepResult>): Promise<DealTable> {
    const { row, stored } = await this.db.transaction().execute(work);
    await this.notifier.push(stored);
    // Both sides' open screens of the deal refresh, the actor's other windows included.
    if (row)
      for (const userId of [row.seller_id, row.buyer_id]) this.live.publish(userId, "deal.updated", { dealId: row.id });
    return row;
  }

  /**
   * Writes an outcome: the new state (only over the version that was read), its events, the
   * copies it frees or moves, a strike where one is due, the timers it starts or ends, and the
   * notification of the other side. `actorId` null is the server's own step.
   */
  async commit(trx: Trx, row: DealTable, out: Outcome, actorId: string | null, extra: NotificationEvent[] = []) {
    const now = new Date(this.clock()).toISOString();
    const closed = out.status === "completed" || out.status === "cancelled";
    const next: DealTable = {
      ...row,
      status: out.status,
      delivery_mode: out.deliveryMode,
      flow_json: JSON.stringify(out.flow),
      version: row.version + 1,
      updated_at: now,
      closed_at: closed ? (row.closed_at ?? now) : null,
    };
    const done = await trx
      .updateTable("deals")
      .set({
        status: next.status,
        delivery_mode: next.delivery_mode,
        flow_json: next.flow_json,
        version: next.version,
        updated_at: next.updated_at,
        closed_at: next.closed_at,
      })
      .where("id", "=", row.id)
      .where("version", "=", row.version)
      .executeTakeFirst();
    if (!done.numUpdatedRows) throw new ApiError(409, "conflict", "the deal changed meanwhile; try again");
    await this.addEvents(trx, row.id, out.events, actorId, now);
    if (out.copies === "release") await releaseCopies(trx, row);
    if (out.copies === "transfer") await transferCopies(trx, row, now);
    const events: NotificationEvent[] = [...extra];
    if (out.strike) {
      const struck = out.strike.side === "seller" ? row.seller_id : row.buyer_id;
      events.push(await giveStrike(trx, struck, out.strike.reason, row.id));
    }
    await this.scheduleTimers(trx, row, out, closed);
    const last = out.events.at(-1);
    if (last) {
      const told = actorId === null ? [row.seller_id, row.buyer_id] : [counterpartOf(row, actorId)];
      for (const userId of told)
        events.push({ userId, type: "deal_updated", data: { dealId: row.id, event: last.type, status: out.status } });
    }
    return { row: next, stored: await this.notifier.store(trx, events) };
  }

  /** Stores notifications inside a step's transaction, for steps kept by other families. */
  notifierStore(trx: Trx, events: NotificationEvent[]) {
    return this.notifier.store(trx, events);
  }

  /** Starts the timers a step calls for and ends those of a deal that closed. */
  private async scheduleTimers(trx: Trx, row: DealTable, out: Outcome, closed: boolean) {
    const before = stateOf(row).flow;
    const at = (ms: number) => new Date(ms).toISOString();
    if (closed) {
      for (const job of [
        payByJob(row.id, ""),
        autoCompleteJob(row.id, ""),
        reminderJob(row.id, "meetup", "", ""),
        reminderJob(row.id, "arrival", "", ""),
      ])
        await cancelJob(trx, job.key);
      return;
    }
    const due = autoCompleteAt(out.flow);
    if (due && !before.shipment) {
      await scheduleJob(trx, autoCompleteJob(row.id, due));
      await scheduleJob(trx, reminderJob(row.id, "arrival", at(Date.parse(due) - ARRIVAL_REMINDER_AHEAD_MS), due));
    }
    const meetupAt = out.flow.meetup?.at;
    if (meetupAt && meetupAt !== before.meetup?.at) {
      const remindAt = Date.parse(meetupAt) - MEETUP_REMINDER_AHEAD_MS;
      if (remindAt > this.clock()) await scheduleJob(trx, reminderJob(row.id, "meetup", at(remindAt), meetupAt));
    }
  }

  /** A reminder is noted on the deal and told to both sides, if it still applies. */
  async remind(dealId: string, kind: string, at: string, now: number): Promise<void> {
    await this.run(async (trx) => {
      const row = await trx.selectFrom("deals").selectAll().where("id", "=", dealId).executeTakeFirst();
      if (!row || row.status !== "confirmed") return { row: row as DealTable, stored: [] };
      const state = stateOf(row);
      const f = state.flow;
      const meetupStill = kind === "meetup" && f.meetup?.at === at && !(f.metAt?.seller && f.metAt?.buyer);
      const arrivalStill = kind === "arrival" && autoCompleteAt(f) === at && !f.receivedAt;
      if (!meetupStill && !arrivalStill) return { row, stored: [] };
      const payload = meetupStill
        ? { when: "soon", at, place: f.meetup?.place ?? null }
        : { daysLeft: Math.max(1, Math.ceil((Date.parse(at) - now) / 86_400_000)) };
      const out: Outcome = {
        status: state.status,
        deliveryMode: state.deliveryMode,
        flow: f,
        events: [{ type: meetupStill ? "meetup_reminder" : "auto_complete_reminder", payload, system: true }],
      };
      return this.commit(trx, row, out, null);
    });
  }

  async addEvents(trx: Trx, dealId: string, events: Outcome["events"], actorId: string | null, now: string) {
    if (!events.length) return;
    // Events of one step keep their order: each is a millisecond after the one before.
    const base = Date.parse(now);
    await trx
      .insertInto("deal_events")
      .values(
        events.map((e, i) => ({
          id: newId(),
          deal_id: dealId,
          type: e.type,
          actor_id: e.system ? null : actorId,
          payload: JSON.stringify(e.payload),
          created_at: new Date(base + i).toISOString(),
        })),
      )
      .execute();
  }

  /** The pay-by time has passed: the deal shows as overdue and the seller may mark no payment. */
  async payByDue(dealId: string, now: number): Promise<void> {
    await this.run(async (trx) => {
      const row = await trx.selectFrom("deals").selectAll().where("id", "=", dealId).executeTakeFirst();
      const out = row && payByPassed(stateOf(row), now);
      if (!row || !out) return { row: row as DealTable, stored: [] };
      const notices: NotificationEvent[] = [
        { userId: row.seller_id, type: "deal_pay_by_passed", data: { dealId, role: "seller" } },
        { userId: row.buyer_id, type: "deal_pay_by_passed", data: { dealId, role: "buyer" } },
      ];
      return this.commit(trx, row, out, null, notices);
    });
  }

  /** A shipped deal that nobody confirmed completes by itself. */
  async autoCompleteDue(dealId: string, now: number): Promise<void> {
    await this.run(async (trx) => {
      const row = await trx.selectFrom("deals").selectAll().where("id", "=", dealId).executeTakeFirst();
      const out = row && autoComplete(stateOf(row), now);
      if (!row || !out) return { row: row as DealTable, stored: [] };
      return this.commit(trx, row, out, null);
    });
  }

  /** The handlers of the deals' timers, for the scheduler. */
  jobs(): Array<[string, (payload: Record<string, unknown>, now: number) => Promise<void>]> {
    return [
      [PAY_BY_JOB, (p, now) => this.payByDue(String(p.dealId), now)],
      [AUTO_COMPLETE_JOB, (p, now) => this.autoCompleteDue(String(p.dealId), now)],
      [REMINDER_JOB, (p, now) => this.remind(String(p.dealId), String(p.kind), String(p.at), now)],
    ];
  }
}

export const dealLines = (row: DealTable) => json<DealLine[]>(row.lines_json, []);

/** Gives the copies a deal held back to the seller's free stock. */
export async function releaseCopies(trx: Trx, row: DealTable): Promise<void> {
  for (const line of dealLines(row)) {
    await trx
      .updateTable("copies")
      .set((eb) => ({ reserved_quantity: eb("reserved_quantity", "-", line.quantity) }))
      .where("id", "=", line.copyId)
      .where("user_id", "=", row.seller_id)
      .where("reserved_quantity", ">=", line.quantity)
      .execute();
  }
}

/**
 * Moves the deal's copies from the seller's collection to the buyer's, and marks the offers
 * whose copies are now gone as sold. Runs once, in the step that completes the deal.
 */
export async function transferCopies(trx: Trx, row: DealTable, now: string): Promise<void> {
  const batch = newId();
  for (const line of dealLines(row)) {
    const copy = await trx
      .selectFrom("copies")
      .selectAll()
      .where("id", "=", line.copyId)
      .where("user_id", "=", row.seller_id)
      .executeTakeFirst();
    if (!copy || copy.quantity < line.quantity || copy.reserved_quantity < line.quantity)
      throw new ApiError(409, "copy_unavailable", "a copy of this deal is no longer available", {
        copyId: line.copyId,
      });
    // The deal's reservation ends first, so that a copy sold whole can leave the collection.
    await trx
      .updateTable("copies")
      .set({ reserved_quantity: copy.reserved_quantity - line.quantity })
      .where("id", "=", copy.id)
      .where("reserved_quantity", "=", copy.reserved_quantity)
      .execute();
    const unreserved = { ...copy, reserved_quantity: copy.reserved_quantity - line.quantity };
    await saveCopy(trx, row.seller_id, batch, "deal", unreserved, {
      ...unreserved,
      quantity: copy.quantity - line.quantity,
      updated_at: now,
    });
    const received: CopyTable = {
      ...copy,
      id: newId(),
      user_id: row.buyer_id,
      acquired_how: line.unitPrice > 0 ? "purchase" : "trade",
      acquired_at: now.slice(0, 10),
      purchase_price: line.unitPrice,
      purchase_currency: row.currency,
      binder_id: null,
      note: null,
      quantity: line.quantity,
      reserved_quantity: 0,
      trade_quantity: 0,
      created_at: now,
      updated_at: now,
    };
    await saveCopy(trx, row.buyer_id, batch, "deal", null, received);
  }
  const offerIds = [...new Set(dealLines(row).map((l) => l.offerId))];
  for (const offerId of offerIds) {
    const lines = await trx
      .selectFrom("offer_lines")
      .leftJoin("copies", "copies.id", "offer_lines.copy_id")
      .select(["offer_lines.quantity as wanted", "copies.quantity as held"])
      .where("offer_lines.offer_id", "=", offerId)
      .execute();
    if (lines.some((l) => (l.held ?? 0) < Math.min(1, l.wanted)))
      await trx
        .updateTable("offers")
        .set({ status: "sold", sold_at: now, closed_at: now, updated_at: now })
        .where("id", "=", offerId)
        .where("status", "=", "active")
        .execute();
  }
}

export type { DealRole };
