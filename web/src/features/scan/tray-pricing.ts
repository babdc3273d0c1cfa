import { minorDigits, PRICE_MAX, type ScanSessionBody } from "@quorvel/domain";
import { splitTotal, type TrayItem } from "./tray";

// What the tray's cards cost and how they were acquired, read into the request that adds
// them. Nothing is sent until every typed amount reads as money.

export type PriceMode = "none" | "each" | "total";
type SessionItem = ScanSessionBody["items"][number];
type Currency = NonNullable<SessionItem["unitCost"]>["currency"];
type AcquisitionKind = NonNullable<ScanSessionBody["acquisitionType"]>;

export interface Pricing {
  mode: PriceMode;
  currency: Currency;
  /** The amount paid for the whole tray, as typed ("total" mode). */
  total: string;
  /** Unit costs as typed, by tray item ("each" mode); an empty one means no cost. */
  each: Record<string, string>;
}

export interface Acquisition {
  kind: AcquisitionKind;
  /** YYYY-MM-DD or "". */
  acquiredAt: string;
  seller: string;
}

export type PricingProblem = { field: "total" } | { field: "each"; itemId: string } | { field: "acquiredAt" };

/**
 * An amount of money in the currency: "," or "." as the decimal mark, no more decimals than the
 * currency has, at most the largest price. Null when it is none of that.
 */
export function readMoney(text: string, currency: string): number | null {
  const digits = minorDigits(currency);
  const cleaned = text.trim().replace(",", ".");
  const pattern = digits > 0 ? new RegExp(`^\\d+(\\.\\d{1,${digits}})?$`) : /^\d+$/;
  if (!pattern.test(cleaned)) return null;
  const amount = Number(cleaned);
  return amount <= PRICE_MAX ? amount : null;
}

/** Whether the cards count as bought: a cost is typed or a seller named. */
export function isPurchase(pricing: Pricing, acquisition: Acquisition): boolean {
  const costTyped =
    (pricing.mode === "total" && pricing.total.trim() !== "") ||
    (pricing.mode === "each" && Object.values(pricing.each).some((t) => t.trim() !== ""));
  return costTyped || acquisition.seller.trim() !== "";
}

const today = () => new Date().toISOString().slice(0, 10);

/**
 * The request's items and acquisition fields for the chosen tray items, or the first field that
 * does not read. A total is split over every copy in the currency's smallest unit; an item whose
 * copies got equal shares carries one unit cost, otherwise one price per copy. The acquisition
 * is a purchase whenever a cost is given or a seller is named.
 */
export function sessionPurchase(
  chosen: TrayItem[],
  pricing: Pricing,
  acquisition: Acquisition,
): { ok: true; items: SessionItem[]; fields: Partial<ScanSessionBody> } | { ok: false; problem: PricingProblem } {
  const base = (item: TrayItem): SessionItem => ({
    itemId: item.pick!.itemId,
    quantity: item.quantity,
    condition: item.condition as SessionItem["condition"],
    ...(item.language ? { language: item.language as SessionItem["language"] } : {}),
  });
  let items: SessionItem[] = chosen.map(base);
  const { currency } = pricing;
  if (pricing.mode === "total") {
    const total = readMoney(pricing.total, currency);
    if (total === null) return { ok: false, problem: { field: "total" } };
    const shares = splitTotal(
      total,
      chosen.reduce((n, i) => n + i.quantity, 0),
      currency,
    );
    let next = 0;
    items = items.map((item) => {
      const mine = shares.slice(next, next + item.quantity);
      next += item.quantity;
      return mine.every((a) => a === mine[0])
        ? { ...item, unitCost: { amount: mine[0]!, currency } }
        : { ...item, prices: mine.map((amount) => ({ amount, currency })) };
    });
  } else if (pricing.mode === "each") {
    for (const [i, item] of chosen.entries()) {
      const text = pricing.each[item.id]?.trim() ?? "";
      if (!text) continue;
      const amount = readMoney(text, currency);
      if (amount === null) return { ok: false, problem: { field: "each", itemId: item.id } };
      items[i] = { ...items[i]!, unitCost: { amount, currency } };
    }
  }
  if (acquisition.acquiredAt && acquisition.acquiredAt > today())
    return { ok: false, problem: { field: "acquiredAt" } };
  const seller = acquisition.seller.trim();
  const paid = items.some((i) => i.unitCost || i.prices);
  const fields: Partial<ScanSessionBody> = {
    acquisitionType: paid || seller ? "purchase" : acquisition.kind,
    ...(acquisition.acquiredAt ? { acquiredAt: acquisition.acquiredAt } : {}),
    ...(seller ? { seller } : {}),
  };
  return { ok: true, items, fields };
}
