import { fromMinor, type ScanCard, type ScanPick, type ScanResult, splitMinor, toMinor } from "@quorvel/domain";

// The tray of recognised cards: one item per image, merged when the same card arrives again,
// with the totals the bar under it shows.

export type TrayStatus = "waiting" | "ready" | "check" | "unmatched" | "limited";

export interface TrayItem {
  id: string;
  status: TrayStatus;
  photo: string;
  pick: ScanPick | null;
  candidates: ScanPick[];
  results: ScanCard[];
  match: "confident" | "card" | "weak" | null;
  condition: string;
  language: string | null;
  quantity: number;
  seq: number;
}

export const QUANTITY_MAX = 999;

export function waitingItem(
  id: string,
  photo: string,
  seq: number,
  condition: string,
  language: string | null,
): TrayItem {
  return {
    id,
    status: "waiting",
    photo,
    pick: null,
    candidates: [],
    results: [],
    match: null,
    condition,
    language,
    quantity: 1,
    seq,
  };
}

/**
 * Applies one image's result. `live` is true while the camera captures by itself: its
 * unmatched captures are dropped rather than kept for the user to sort out.
 */
export function applyResult(items: TrayItem[], id: string, result: ScanResult, live: boolean): TrayItem[] {
  const item = items.find((i) => i.id === id);
  if (!item) return items;
  const without = items.filter((i) => i.id !== id);
  if (result.status !== "ok" || result.match === "weak") {
    if (live && result.status !== "limited") return without;
    const unmatched: TrayItem =
      result.status === "ok"
        ? {
            ...item,
            status: "unmatched",
            match: "weak",
            pick: null,
            candidates: result.candidates,
            results: result.results,
          }
        : { ...item, status: result.status === "limited" ? "limited" : "unmatched" };
    return sorted([...without, unmatched]);
  }
  if (result.match === "confident") {
    const same = without.find(
      (i) => i.status === "ready" && i.pick?.cardKey === result.pick.cardKey && i.pick.itemId === result.pick.itemId,
    );
    if (same) return without.map((i) => (i === same ? { ...i, quantity: Math.min(QUANTITY_MAX, i.quantity + 1) } : i));
    return sorted([
      ...without,
      {
        ...item,
        status: "ready",
        match: "confident",
        pick: result.pick,
        candidates: result.candidates,
        results: result.results,
      },
    ]);
  }
  const same = without.find((i) => i.status === "check" && i.pick?.cardKey === result.pick.cardKey);
  if (same) return without.map((i) => (i === same ? { ...i, quantity: Math.min(QUANTITY_MAX, i.quantity + 1) } : i));
  return sorted([
    ...without,
    {
      ...item,
      status: "check",
      match: result.match,
      pick: result.pick,
      candidates: result.candidates,
      results: result.results,
    },
  ]);
}

const sorted = (items: TrayItem[]) => [...items].sort((a, b) => a.seq - b.seq);

export function priceOf(item: TrayItem): number | null {
  if (!item.pick) return null;
  for (const card of item.results)
    for (const printing of card.printings) if (printing.itemId === item.pick.itemId) return printing.price?.usd ?? null;
  return null;
}

export function totals(items: TrayItem[]) {
  let cards = 0;
  let unchecked = 0;
  let waiting = 0;
  let unmatched = 0;
  let cents = 0;
  for (const item of items) {
    if (item.pick && (item.status === "ready" || item.status === "check")) {
      cards += item.quantity;
      cents += Math.round((priceOf(item) ?? 0) * 100) * item.quantity;
    }
    if (item.status === "check") unchecked += item.quantity;
    if (item.status === "waiting") waiting++;
    if (item.status === "unmatched" || item.status === "limited") unmatched++;
  }
  return { cards, unchecked, waiting, unmatched, value: cents / 100 };
}

/**
 * Splits a total across copies in the currency's smallest unit: equal shares, the remainder
 * given one unit at a time to the first copies. Answers one amount per copy.
 */
export function splitTotal(total: number, copies: number, currency: string): number[] {
  return splitMinor(toMinor(total, currency), copies).map((share) => fromMinor(share, currency));
}
