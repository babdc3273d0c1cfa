import { describe, expect, it } from "vitest";
import { actionsFor, applyStep, type Circumstances, type DealState, type Flow } from "../src/modules/deals/machine";
import type { DealAction, DealRole } from "@quorvel/domain";

// The deal's rules as a table: a state, a side and a step give the next status or a refusal.

const NOW = Date.parse("2026-05-01T10:00:00.000Z");
const HOUR = 3_600_000;
const iso = (ms: number) => new Date(ms).toISOString();
const quiet: Circumstances = {
  now: NOW,
  rated: false,
  ratingEditableUntil: null,
  reported: false,
  complained: false,
  mergeOpen: false,
  combinable: false,
  senderPhotos: 0,
};

const deal = (status: DealState["status"], mode: DealState["deliveryMode"], flow: Flow = {}): DealState => ({
  status,
  deliveryMode: mode,
  confirmBy: "buyer",
  total: 450,
  flow: { confirmedAt: iso(NOW - 24 * HOUR), ...flow },
});

const fee: Flow["fee"] = { amount: 100, paidBy: "buyer" };
const shipped: Flow["shipment"] = { at: iso(NOW - HOUR), courier: "jnt" };
const meetupSoon = { place: "Trinoma", at: iso(NOW + HOUR), spotId: null };
const meetupPast = { place: "Trinoma", at: iso(NOW - HOUR), spotId: null };

type Case = [string, DealState, DealRole, DealAction, string | null];
const cases: Case[] = [
  ["buyer confirms a pending deal", deal("pending", "meetup"), "buyer", "confirm", "confirmed"],
  ["seller cannot confirm what the buyer confirms", deal("pending", "meetup"), "seller", "confirm", null],
  ["buyer rejects a pending deal", deal("pending", "meetup"), "buyer", "reject", "cancelled"],
  ["no payment before the fee", deal("confirmed", "shipping"), "buyer", "paid", null],
  ["buyer pays once the fee is set", deal("confirmed", "shipping", { fee }), "buyer", "paid", "confirmed"],
  ["seller cannot mark paid", deal("confirmed", "shipping", { fee }), "seller", "paid", null],
  [
    "no shipping before the payment arrived",
    deal("confirmed", "shipping", { fee, paidAt: iso(NOW) }),
    "seller",
    "shipped",
    null,
  ],
  [
    "seller ships after payment",
    deal("confirmed", "shipping", { fee, paymentReceivedAt: iso(NOW) }),
    "seller",
    "shipped",
    "confirmed",
  ],
  [
    "buyer receives and completes",
    deal("confirmed", "shipping", { fee, shipment: shipped }),
    "buyer",
    "received",
    "completed",
  ],
  [
    "no asking to cancel after shipping",
    deal("confirmed", "shipping", { fee, shipment: shipped }),
    "buyer",
    "request_cancel",
    null,
  ],
  [
    "one-sided cancel after shipping",
    deal("confirmed", "shipping", { fee, shipment: shipped }),
    "seller",
    "cancel",
    "cancelled",
  ],
  [
    "no delivery change after payment",
    deal("confirmed", "shipping", { fee, paidAt: iso(NOW) }),
    "buyer",
    "set_delivery",
    null,
  ],
  ["the first side to meet waits", deal("confirmed", "meetup", { meetup: meetupSoon }), "seller", "met", "confirmed"],
  [
    "both sides met completes",
    deal("confirmed", "meetup", { meetup: meetupSoon, metAt: { seller: iso(NOW) } }),
    "buyer",
    "met",
    "completed",
  ],
  ["no no-show before the time", deal("confirmed", "meetup", { meetup: meetupSoon }), "buyer", "no_show", null],
  [
    "a no-show after the time cancels",
    deal("confirmed", "meetup", { meetup: meetupPast }),
    "buyer",
    "no_show",
    "cancelled",
  ],
  [
    "no no-show against a side at the spot",
    deal("confirmed", "meetup", { meetup: meetupPast, atSpotAt: { seller: iso(NOW) } }),
    "buyer",
    "no_show",
    null,
  ],
  [
    "the proposer cannot accept their own new time",
    deal("confirmed", "meetup", {
      meetup: meetupSoon,
      reschedule: { by: "buyer", at: iso(NOW + 9 * HOUR), place: null, spotId: null },
    }),
    "buyer",
    "accept_reschedule",
    null,
  ],
  [
    "the other side accepts a new time",
    deal("confirmed", "meetup", {
      meetup: meetupSoon,
      reschedule: { by: "buyer", at: iso(NOW + 9 * HOUR), place: null, spotId: null },
    }),
    "seller",
    "accept_reschedule",
    "confirmed",
  ],
  [
    "own cancel request is not answered by oneself",
    deal("confirmed", "meetup", { cancelRequestedBy: "buyer" }),
    "buyer",
    "accept_cancel",
    null,
  ],
  [
    "the other side agrees to cancel",
    deal("confirmed", "meetup", { cancelRequestedBy: "buyer" }),
    "seller",
    "accept_cancel",
    "cancelled",
  ],
  [
    "no payment before the pay-by time",
    deal("confirmed", "shipping", { payBy: { at: iso(NOW + HOUR), state: "open" } }),
    "seller",
    "no_payment",
    null,
  ],
  [
    "no payment after the pay-by time",
    deal("confirmed", "shipping", { payBy: { at: iso(NOW - HOUR), state: "overdue" } }),
    "seller",
    "no_payment",
    "cancelled",
  ],
  [
    "the buyer cannot mark no payment",
    deal("confirmed", "shipping", { payBy: { at: iso(NOW - HOUR), state: "overdue" } }),
    "buyer",
    "no_payment",
    null,
  ],
  ["nothing moves a completed deal", deal("completed", "meetup", { closedAt: iso(NOW) }), "buyer", "cancel", null],
  ["nothing moves a cancelled deal", deal("cancelled", "meetup", { closedAt: iso(NOW) }), "seller", "confirm", null],
];

describe("deal state machine", () => {
  it.each(cases)("%s", (_name, state, role, action, next) => {
    const allowed = actionsFor(state, role, quiet).includes(action);
    if (next === null) {
      expect(allowed).toBe(false);
      return;
    }
    expect(allowed).toBe(true);
    const input =
      action === "cancel" ? { reason: "sorry" } : action === "no_show" ? { cancel: true } : { courier: "jnt" };
    expect(applyStep(action, state, role, input, NOW).status).toBe(next);
  });

  it("frees copies on every way out and moves them only on completion, with strikes where due", () => {
    const ends: Array<[DealState, DealRole, DealAction, Record<string, unknown>, string, string | undefined]> = [
      [deal("pending", "meetup"), "buyer", "reject", {}, "release", undefined],
      [
        deal("confirmed", "meetup", { cancelRequestedBy: "seller" }),
        "buyer",
        "accept_cancel",
        {},
        "release",
        undefined,
      ],
      [deal("confirmed", "meetup"), "seller", "cancel", { reason: "sold elsewhere" }, "release", "seller"],
      [deal("confirmed", "meetup", { meetup: meetupPast }), "seller", "no_show", { cancel: true }, "release", "buyer"],
      [deal("confirmed", "shipping", { fee, shipment: shipped }), "buyer", "received", {}, "transfer", undefined],
    ];
    for (const [state, role, action, input, copies, struck] of ends) {
      const out = applyStep(action, state, role, input, NOW);
      expect([action, out.copies, out.strike?.side]).toEqual([action, copies, struck]);
    }
    // Steps along the way leave the copies where they are.
    expect(applyStep("paid", deal("confirmed", "shipping", { fee }), "buyer", {}, NOW).copies).toBeUndefined();
  });

  it("offers rating in its window and the complaint for 3 days after receipt", () => {
    const done = deal("completed", "shipping", {
      completedAt: iso(NOW - 2 * 86_400_000),
      closedAt: iso(NOW - 2 * 86_400_000),
    });
    expect(actionsFor(done, "buyer", quiet)).toEqual(["rate", "not_as_described", "add_photos", "report"]);
    const later = { ...quiet, now: NOW + 2 * 86_400_000 };
    expect(actionsFor(done, "buyer", later)).toEqual(["rate", "report"]);
    expect(actionsFor(done, "buyer", { ...quiet, now: NOW + 13 * 86_400_000 })).toEqual(["report"]);
    expect(actionsFor(done, "seller", { ...quiet, rated: true, ratingEditableUntil: iso(NOW + HOUR) })).toEqual([
      "rate",
      "report",
    ]);
  });
});
