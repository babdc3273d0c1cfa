// The sale format part of the offer and bundle forms: what its inputs hold, how they become
// the `sale` of the request, and the text of each refused field.
import type { SALE_FORMATS, saleFormatInput } from "@quorvel/domain";
import type { z } from "zod";
import { m } from "@/paraglide/messages.js";

export type SaleFormat = (typeof SALE_FORMATS)[number];
export const TIMER_HOURS = [1, 6, 12, 24] as const;
export const PAY_WITHIN_HOURS = [6, 12, 24, 48] as const;
export const MAX_PER_PERSON_MAX = 100;
export const MIN_RATINGS_MAX = 100;

export type SaleDraft = {
  format: SaleFormat;
  maxPerPerson: string;
  dibsPrice: string;
  stealPrice: string;
  buyoutPrice: string;
  timerHours: number;
  startBid: string;
  increment: string;
  buyNowPrice: string;
  reservePrice: string;
  /** The end as the date-time input holds it, in local time (yyyy-MM-ddTHH:mm). */
  endsAt: string;
  payWithinHours: number;
  friendsOnly: boolean;
  minRatings: string;
};

export const emptySaleDraft = (): SaleDraft => ({
  format: "fixed",
  maxPerPerson: "1",
  dibsPrice: "",
  stealPrice: "",
  buyoutPrice: "",
  timerHours: 24,
  startBid: "",
  increment: "",
  buyNowPrice: "",
  reservePrice: "",
  endsAt: "",
  payWithinHours: 24,
  friendsOnly: false,
  minRatings: "0",
});

type StoredSale = z.output<typeof saleFormatInput>;
const text = (n: number | null | undefined) => (n == null ? "" : String(n));

const pad = (n: number) => String(n).padStart(2, "0");

/** The local date-time text of a time, for the date-time input (yyyy-MM-ddTHH:mm). */
export function localInput(at: Date | string): string {
  const d = new Date(at);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** The draft of a stored sale format, for editing the offer. */
export function saleDraftOf(sale: StoredSale): SaleDraft {
  const draft = emptySaleDraft();
  draft.format = sale.format;
  if (sale.format === "fixed") return draft;
  draft.payWithinHours = sale.payWithinHours;
  draft.friendsOnly = sale.friendsOnly;
  draft.minRatings = String(sale.minRatings);
  if (sale.format === "mine") draft.maxPerPerson = String(sale.maxPerPerson);
  if (sale.format === "dsb")
    Object.assign(draft, {
      dibsPrice: text(sale.dibsPrice),
      stealPrice: text(sale.stealPrice),
      buyoutPrice: text(sale.buyoutPrice),
      timerHours: sale.timerHours,
    });
  if (sale.format === "auction")
    Object.assign(draft, {
      startBid: text(sale.startBid),
      increment: text(sale.increment),
      buyNowPrice: text(sale.buyNowPrice),
      reservePrice: text(sale.reservePrice),
      endsAt: localInput(sale.endsAt),
    });
  return draft;
}

/** A typed number (a decimal comma reads as a point); text that is no number stays text for the schema to refuse. */
function numberOf(value: string): number | string {
  const clean = value.trim().replace(",", ".");
  return clean !== "" && Number.isFinite(Number(clean)) ? Number(clean) : value;
}
const optionalNumber = (value: string) => (value.trim() === "" ? null : numberOf(value));

/** The `sale` of the request body. */
export function saleBodyOf(draft: SaleDraft): Record<string, unknown> {
  if (draft.format === "fixed") return { format: "fixed" };
  const common = {
    payWithinHours: draft.payWithinHours,
    friendsOnly: draft.friendsOnly,
    minRatings: numberOf(draft.minRatings),
  };
  if (draft.format === "mine") return { format: "mine", maxPerPerson: numberOf(draft.maxPerPerson), ...common };
  if (draft.format === "dsb")
    return {
      format: "dsb",
      dibsPrice: numberOf(draft.dibsPrice),
      stealPrice: numberOf(draft.stealPrice),
      buyoutPrice: numberOf(draft.buyoutPrice),
      timerHours: draft.timerHours,
      ...common,
    };
  // A date-time without an offset is local time; the request carries it as UTC.
  const end = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/.test(draft.endsAt) ? new Date(draft.endsAt) : null;
  return {
    format: "auction",
    startBid: numberOf(draft.startBid),
    increment: numberOf(draft.increment),
    buyNowPrice: optionalNumber(draft.buyNowPrice),
    reservePrice: optionalNumber(draft.reservePrice),
    endsAt: end && !Number.isNaN(end.getTime()) ? end.toISOString() : draft.endsAt,
    ...common,
  };
}

/** The text under a refused field of the sale format; `field` is the part after "sale.". */
export function saleIssueText(field: string | undefined, format: string): string {
  switch (field) {
    case "maxPerPerson":
      return m.sale_error_max_per_person();
    case "dibsPrice":
    case "stealPrice":
    case "buyoutPrice":
      return m.sale_error_prices();
    case "startBid":
    case "increment":
    case "buyNowPrice":
    case "reservePrice":
      return m.sale_error_bids();
    case "endsAt":
      return m.sale_error_end();
    case "minRatings":
      return m.sale_error_min_ratings();
    case "timerHours":
    case "payWithinHours":
      return m.sale_error_choice();
    default:
      return format === "dsb"
        ? m.sale_error_prices()
        : format === "auction"
          ? m.sale_error_bids()
          : m.sale_error_choice();
  }
}
