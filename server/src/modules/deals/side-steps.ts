import type { DealRole } from "@quorvel/domain";
import { ApiError, notFound } from "../../http/errors";
import { json, newId } from "../../http/util";
import { actionsFor, complaintUntil, type DealState, notAllowed, type Outcome } from "./machine";
import type { Deals } from "./service";
import { circumstancesOf, partyDeal, roleOf, stateOf } from "./views";

// Steps that keep a record of their own besides the deal's event: reports, complaints and
// the delivery address shared with the seller.

/** An outcome that changes nothing but the timeline. */
export const eventOnly = (
  d: DealState,
  type: string,
  payload: Record<string, unknown> = {},
  flow = d.flow,
): Outcome => ({
  status: d.status,
  deliveryMode: d.deliveryMode,
  flow,
  events: [{ type, payload }],
});

export class DealSideSteps {
  constructor(
    private readonly deals: Deals,
    private readonly clock: () => number = Date.now,
  ) {}

  /** Reports a problem with the deal to the staff, once per side. */
  async report(userId: string, id: string, input: { reason: string; details?: string }) {
    await this.deals.run(async (trx) => {
      const row = await partyDeal(trx, userId, id);
      const known = await trx
        .selectFrom("deal_reports")
        .select("id")
        .where("deal_id", "=", id)
        .where("user_id", "=", userId)
        .where("kind", "=", "report")
        .executeTakeFirst();
      if (known) throw new ApiError(409, "already_reported", "you already reported this deal");
      await trx
        .insertInto("deal_reports")
        .values({
          id: newId(),
          deal_id: id,
          user_id: userId,
          kind: "report",
          reason: input.reason,
          details: input.details ?? null,
          created_at: new Date(this.clock()).toISOString(),
        })
        .execute();
      return this.deals.commit(trx, row, eventOnly(stateOf(row), "problem_reported", { reason: input.reason }), userId);
    });
    return this.deals.record(userId, id);
  }

  /** The buyer says the cards are not as described, within the days after receiving them. */
  async complain(userId: string, id: string, input: { details: string; photoIds?: string[] }) {
    await this.deals.run(async (trx) => {
      const row = await partyDeal(trx, userId, id);
      const state = stateOf(row);
      const now = this.clock();
      const until = complaintUntil(state.flow);
      if (roleOf(row, userId) === "buyer" && until && now >= Date.parse(until))
        throw new ApiError(409, "complaint_window_closed", "the 3 days for complaints are over");
      if (
        !actionsFor(state, roleOf(row, userId), await circumstancesOf(trx, row, userId, now)).includes(
          "not_as_described",
        )
      )
        throw notAllowed();
      if (input.photoIds?.length) {
        const own = await trx
          .selectFrom("deal_photos")
          .select("id")
          .where("deal_id", "=", id)
          .where("user_id", "=", userId)
          .where("id", "in", input.photoIds)
          .execute();
        if (own.length !== new Set(input.photoIds).size) throw notFound("no such photo");
      }
      await trx
        .insertInto("deal_reports")
        .values({
          id: newId(),
          deal_id: id,
          user_id: userId,
          kind: "complaint",
          reason: "not_as_described",
          details: JSON.stringify({ text: input.details, photoIds: input.photoIds ?? [] }),
          created_at: new Date(now).toISOString(),
        })
        .execute();
      return this.deals.commit(trx, row, eventOnly(state, "complaint_opened"), userId);
    });
    return this.deals.record(userId, id);
  }

  /** The buyer shares one of their saved addresses with the seller of a shipped deal. */
  async shareAddress(userId: string, id: string, addressId: string) {
    await this.deals.run(async (trx) => {
      const row = await partyDeal(trx, userId, id);
      const state = stateOf(row);
      const role: DealRole = roleOf(row, userId);
      const now = this.clock();
      if (!actionsFor(state, role, await circumstancesOf(trx, row, userId, now)).includes("share_address"))
        throw notAllowed();
      const address = await trx
        .selectFrom("addresses")
        .select("data")
        .where("id", "=", addressId)
        .where("user_id", "=", userId)
        .executeTakeFirst();
      if (!address) throw notFound("no such address");
      const data = json<Record<string, unknown>>(address.data, {});
      if (!data.phone || !data.postalCode)
        throw new ApiError(409, "address_incomplete", "this address needs a mobile number and a postal code first");
      const shared = {
        recipient: data.recipient,
        phone: data.phone,
        street: data.street,
        unit: data.unit ?? null,
        barangay: data.barangay ?? null,
        cityCode: data.cityCode,
        provinceCode: data.provinceCode ?? null,
        regionCode: data.regionCode,
        postalCode: data.postalCode,
        landmark: data.landmark ?? null,
      };
      const flow = { ...state.flow, addressSharedAt: new Date(now).toISOString() };
      return this.deals.commit(trx, row, eventOnly(state, "address_shared", { address: shared }, flow), userId);
    });
    return this.deals.record(userId, id);
  }
}
