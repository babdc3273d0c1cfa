import type { z } from "zod";
import {
  fromMinor,
  type PortfolioBreakdownBy,
  type PortfolioRange,
  type portfolioLotsQuery,
  type portfolioTimelineQuery,
  TIMELINE_KINDS,
  toMinor,
} from "@quorvel/domain";
import type { DB } from "../../db/database";
import type { CopyTable } from "../../db/schema";
import { decodeCursor, encodeCursor, isOffset, isTimeCursor, json } from "../../http/util";
import { lotFactor } from "../inventory/value";
import { dayString, daysBack } from "../../seed/prices";
import {
  convertAmount,
  earliestDay,
  gainPercent,
  type HeldLot,
  realised,
  unitValueMinor,
  valueHistory,
} from "./ledger";
import { pricesByDay, ratesByDay, rememberedSeries, userCurrency } from "./market";
import { PortfolioRepository, timelineKind } from "./repository";

const DAY_MS = 86_400_000;
/** Days shown by each range and how far apart its points are. */
const RANGE_DAYS: Record<Exclude<PortfolioRange, "all">, { days: number; step: number }> = {
  "30d": { days: 30, step: 1 },
  "90d": { days: 90, step: 1 },
  "1y": { days: 364, step: 7 },
  "2y": { days: 728, step: 7 },
};
/** The whole history is drawn with at most this many points. */
const ALL_MAX_POINTS = 120;
const CLOSEST_SET_GOALS = 3;
const CARD_MILESTONES = [100, 1000, 10_000];
/** Value goals are the next round amount: 1, 2 or 5 times a power of ten in major units. */
const ROUND_STEPS = [1, 2, 5];

type Holding = Awaited<ReturnType<PortfolioRepository["holdings"]>>[number];
type Disposal = Awaited<ReturnType<PortfolioRepository["disposals"]>>[number];

const acquiredOn = (c: Pick<CopyTable, "acquired_at" | "created_at">) => c.acquired_at ?? c.created_at.slice(0, 10);
const daysBetween = (from: string, to: string) =>
  Math.round((Date.parse(`${to}T00:00:00Z`) - Date.parse(`${from}T00:00:00Z`)) / DAY_MS);

/** The smallest round amount above the value, as a goal to reach. */
export function nextRoundAmount(valueMinor: number, currency: string): number {
  const major = fromMinor(valueMinor, currency);
  for (let power = 1; ; power *= 10)
    for (const step of ROUND_STEPS) if (step * power > major) return toMinor(step * power, currency);
}

/** The user's collection as one book: lots held now and before, each costed in one currency. */
interface Book {
  currency: string;
  ratesDate: string | null;
  today: string;
  holdings: Holding[];
  disposals: Disposal[];
  lots: HeldLot[];
  costEach: Map<string, number | null>;
  /** What one copy of each held lot is worth against the headline printing, by copy id. */
  factors: Map<string, number>;
  ratesOn: Awaited<ReturnType<typeof ratesByDay>>;
  currentRates: Record<string, number>;
}

export class PortfolioService {
  private readonly repo: PortfolioRepository;

  constructor(
    private readonly db: DB,
    private readonly now: () => number = Date.now,
  ) {
    this.repo = new PortfolioRepository(db);
  }

  private async book(userId: string): Promise<Book> {
    const [{ currency, perUsd, ratesDate }, holdings, disposals] = await Promise.all([
      userCurrency(this.db, userId),
      this.repo.holdings(userId),
      this.repo.disposals(userId),
    ]);
    const today = dayString(new Date(this.now()));
    const copies: Array<Pick<CopyTable, "acquired_at" | "created_at">> = [...holdings, ...disposals.map((d) => d.copy)];
    const earliest = earliestDay(copies.map(acquiredOn), today);
    const paidIn = [
      ...holdings.map((h) => h.purchase_currency),
      ...disposals.flatMap((d) => [d.copy.purchase_currency, d.currency]),
    ].filter((c): c is string => !!c);
    const ratesOn = await ratesByDay(this.db, [currency, "EUR", ...paidIn], earliest);
    // What one copy cost, converted at the rate of the day it was acquired.
    const costOf = (c: Pick<CopyTable, "purchase_price" | "purchase_currency" | "acquired_at" | "created_at">) =>
      c.purchase_price === null || !c.purchase_currency
        ? null
        : convertAmount(c.purchase_price, c.purchase_currency, currency, ratesOn(acquiredOn(c)));
    const costEach = new Map<string, number | null>();
    const factors = new Map<string, number>();
    const lots: HeldLot[] = [];
    for (const h of holdings) {
      costEach.set(h.id, costOf(h));
      factors.set(h.id, lotFactor(h));
      lots.push({
        itemId: h.item_id,
        factor: factors.get(h.id)!,
        quantity: h.quantity,
        from: acquiredOn(h),
        until: null,
        costEachMinor: costEach.get(h.id)!,
      });
    }
    for (const d of disposals) {
      costEach.set(d.id, costOf(d.copy));
      // Copies of a pending disposal are still in their lot; completed ones were held until the day they left.
      if (d.status !== "completed") continue;
      lots.push({
        itemId: d.item_id,
        factor: lotFactor({ ...d.copy, variants: d.variants, rarity: d.rarity, release_date: d.release_date }),
        quantity: d.quantity,
        from: acquiredOn(d.copy),
        until: d.at,
        costEachMinor: costEach.get(d.id)!,
      });
    }
    return {
      currency,
      ratesDate,
      today,
      holdings,
      disposals,
      lots,
      costEach,
      factors,
      ratesOn,
      currentRates: perUsd,
    };
  }

  /** Each lot held now with its value today, cost and gain. */
  private valuedHoldings(book: Book) {
    return book.holdings.map((h) => {
      const unit = unitValueMinor(
        { usd: h.usd, eur: h.eur },
        book.factors.get(h.id)!,
        book.currency,
        book.currentRates,
      );
      const each = book.costEach.get(h.id) ?? null;
      const valueMinor = unit === null ? null : unit * h.quantity;
      const costMinor = each === null ? null : each * h.quantity;
      const gainMinor = costMinor === null ? null : (valueMinor ?? 0) - costMinor;
      return { h, valueMinor, costMinor, gainMinor };
    });
  }

  private disposalView(book: Book, d: Disposal) {
    const r = realised(
      {
        kind: d.kind,
        quantity: d.quantity,
        price: d.price,
        priceCurrency: d.currency,
        costEachMinor: book.costEach.get(d.id) ?? null,
      },
      book.currency,
      book.ratesOn(d.at),
    );
    return {
      id: d.id,
      itemId: d.item_id,
      name: d.name,
      setName: d.set_name,
      kind: d.kind,
      status: d.status,
      quantity: d.quantity,
      at: d.at,
      ...r,
    };
  }

  async summary(userId: string) {
    const book = await this.book(userId);
    let valueMinor = 0;
    let costMinor: number | null = null;
    let gain = 0;
    let copies = 0;
    let pricedCopies = 0;
    for (const v of this.valuedHoldings(book)) {
      copies += v.h.quantity;
      if (v.valueMinor !== null) {
        valueMinor += v.valueMinor;
        pricedCopies += v.h.quantity;
      }
      if (v.costMinor !== null) {
        costMinor = (costMinor ?? 0) + v.costMinor;
        gain += v.gainMinor!;
      }
    }
    let realisedGainMinor = 0;
    let pendingCount = 0;
    for (const d of book.disposals) {
      if (d.status !== "completed") {
        pendingCount++;
        continue;
      }
      realisedGainMinor += this.disposalView(book, d).realisedGainMinor ?? 0;
    }
    return {
      currency: book.currency,
      valueMinor,
      costMinor,
      unrealisedGainMinor: costMinor === null ? null : gain,
      realisedGainMinor,
      copies,
      pricedCopies,
      unpricedCopies: copies - pricedCopies,
      pendingCount,
      ratesDate: book.ratesDate,
    };
  }

  async history(userId: string, range: PortfolioRange) {
    const book = await this.book(userId);
    const days = this.historyDays(book, range);
    const eurOn = (day: string) => book.ratesOn(day).EUR ?? Number.NaN;
    const priceOn = await pricesByDay(
      this.db,
      book.lots.map((l) => l.itemId),
      days[0]!,
      eurOn,
    );
    const seriesOn = rememberedSeries(priceOn, book.ratesOn, book.currency, book.today);
    return { currency: book.currency, range, points: valueHistory(book.lots, days, seriesOn, book.currency) };
  }

  private historyDays(book: Book, range: PortfolioRange): string[] {
    if (range !== "all") {
      const { days, step } = RANGE_DAYS[range];
      return daysBack(book.today, days / step + 1, step);
    }
    const first = earliestDay(
      book.lots.map((l) => l.from),
      book.today,
    );
    const span = Math.max(0, daysBetween(first, book.today));
    const step = Math.max(1, Math.ceil(span / (ALL_MAX_POINTS - 1)));
    return daysBack(book.today, Math.floor(span / step) + 1, step);
  }

  async breakdown(userId: string, by: PortfolioBreakdownBy) {
    const book = await this.book(userId);
    const groups = new Map<string, { key: string; label: string; copies: number; valueMinor: number }>();
    for (const v of this.valuedHoldings(book)) {
      const [key, label] = groupOf(v.h, by);
      const group = groups.get(key) ?? { key, label, copies: 0, valueMinor: 0 };
      group.copies += v.h.quantity;
      group.valueMinor += v.valueMinor ?? 0;
      groups.set(key, group);
    }
    return {
      currency: book.currency,
      by,
      groups: [...groups.values()].sort((a, b) => b.valueMinor - a.valueMinor || a.label.localeCompare(b.label)),
    };
  }

  async lots(userId: string, q: z.infer<typeof portfolioLotsQuery>) {
    const book = await this.book(userId);
    const rows = this.valuedHoldings(book)
      .filter((v) => !q.set || v.h.set_id === q.set)
      .map(({ h, valueMinor, costMinor, gainMinor }) => ({
        copyId: h.id,
        itemId: h.item_id,
        name: h.name,
        number: h.number,
        setId: h.set_id,
        setName: h.set_name,
        variant: h.variant,
        condition: h.condition,
        grader: h.grader,
        grade: h.grade,
        quantity: h.quantity,
        acquiredHow: h.acquired_how,
        acquiredOn: acquiredOn(h),
        costMinor,
        valueMinor,
        gainMinor,
        gainPercent: gainPercent(gainMinor, costMinor),
      }));
    const desc = (a: number | null, b: number | null) => (b ?? -Infinity) - (a ?? -Infinity);
    const order = {
      value: (a: (typeof rows)[number], b: (typeof rows)[number]) => desc(a.valueMinor, b.valueMinor),
      gain: (a: (typeof rows)[number], b: (typeof rows)[number]) => desc(a.gainMinor, b.gainMinor),
      acquired: (a: (typeof rows)[number], b: (typeof rows)[number]) => b.acquiredOn.localeCompare(a.acquiredOn),
      name: (a: (typeof rows)[number], b: (typeof rows)[number]) => a.name.localeCompare(b.name),
    }[q.sort];
    rows.sort((a, b) => order(a, b) || a.copyId.localeCompare(b.copyId));
    const start = decodeCursor(q.cursor, isOffset)?.o ?? 0;
    const end = start + q.limit;
    return {
      currency: book.currency,
      items: rows.slice(start, end),
      nextCursor: end < rows.length ? encodeCursor({ o: end }) : null,
    };
  }

  async disposals(userId: string) {
    const book = await this.book(userId);
    const items = book.disposals.map((d) => this.disposalView(book, d));
    const totals = { proceedsMinor: 0, costMinor: 0, realisedGainMinor: 0 };
    for (const d of items) {
      if (d.status !== "completed" || d.realisedGainMinor === null) continue;
      totals.proceedsMinor += d.proceedsMinor!;
      totals.costMinor += d.costMinor!;
      totals.realisedGainMinor += d.realisedGainMinor;
    }
    return { currency: book.currency, items, totals };
  }

  async pending(userId: string) {
    const book = await this.book(userId);
    const items = book.disposals.filter((d) => d.status !== "completed").map((d) => this.disposalView(book, d));
    return { currency: book.currency, items, proceedsMinor: items.reduce((s, d) => s + (d.proceedsMinor ?? 0), 0) };
  }

  async goals(userId: string) {
    const [summary, sets] = await Promise.all([this.summary(userId), this.repo.setCompletion(userId)]);
    const goals: Array<{
      kind: "set" | "cards" | "value";
      key: string;
      label: string;
      current: number;
      target: number;
    }> = sets
      .filter((s) => s.card_count > 0 && s.owned < s.card_count)
      .sort((a, b) => b.owned / b.card_count - a.owned / a.card_count || a.name.localeCompare(b.name))
      .slice(0, CLOSEST_SET_GOALS)
      .map((s) => ({ kind: "set", key: s.id, label: s.name, current: Number(s.owned), target: s.card_count }));
    const cards = await this.cardCopies(userId);
    const milestone = CARD_MILESTONES.find((m) => m > cards);
    if (milestone)
      goals.push({
        kind: "cards",
        key: `cards_${milestone}`,
        label: String(milestone),
        current: cards,
        target: milestone,
      });
    if (summary.valueMinor > 0) {
      const target = nextRoundAmount(summary.valueMinor, summary.currency);
      goals.push({
        kind: "value",
        key: `value_${target}`,
        label: summary.currency,
        current: summary.valueMinor,
        target,
      });
    }
    return { currency: summary.currency, goals };
  }

  private async cardCopies(userId: string): Promise<number> {
    const holdings = await this.repo.holdings(userId);
    return holdings.filter((h) => h.kind === "card").reduce((s, h) => s + h.quantity, 0);
  }

  async timeline(userId: string, q: z.infer<typeof portfolioTimelineQuery>) {
    const rows = await this.repo.journal(userId, {
      kind: q.kind,
      year: q.year,
      after: decodeCursor(q.cursor, isTimeCursor),
      limit: q.limit,
    });
    const page = rows.slice(0, q.limit);
    const copyOf = (text: string | null) => (text ? json<CopyTable | null>(text, null) : null);
    const entries = page.map((r) => ({ r, before: copyOf(r.before_json), after: copyOf(r.after_json) }));
    const items = await this.repo.itemsById(
      entries.map((e) => (e.after ?? e.before)?.item_id).filter((id): id is string => !!id),
    );
    const last = rows.length > q.limit ? page[page.length - 1] : null;
    return {
      items: entries.flatMap(({ r, before, after }) => {
        const item = items.get((after ?? before)?.item_id ?? "");
        if (!item) return [];
        return [
          {
            id: r.id,
            kind: timelineKind(r.kind),
            at: r.created_at,
            itemId: (after ?? before)!.item_id,
            name: item.name,
            setId: item.set_id,
            setName: item.set_name,
            quantityChange: (after?.quantity ?? 0) - (before?.quantity ?? 0),
            undone: r.undone_at !== null,
          },
        ];
      }),
      nextCursor: last ? encodeCursor({ t: last.created_at, id: last.id }) : null,
    };
  }

  async timelineFilters(userId: string) {
    const [kinds, years] = await Promise.all([this.repo.journalKinds(userId), this.repo.journalYears(userId)]);
    const counts = new Map<string, number>();
    for (const k of kinds) counts.set(timelineKind(k.kind), (counts.get(timelineKind(k.kind)) ?? 0) + Number(k.count));
    return {
      kinds: TIMELINE_KINDS.filter((k) => counts.has(k)).map((kind) => ({ kind, count: counts.get(kind)! })),
      years: years.map((y) => ({ year: Number(y.year), count: Number(y.count) })).sort((a, b) => b.year - a.year),
    };
  }
}

/** The group a lot falls in for a breakdown, as a key and the name shown for it. */
function groupOf(h: Holding, by: PortfolioBreakdownBy): [string, string] {
  switch (by) {
    case "set":
      return [h.set_id, h.set_name];
    case "rarity":
      return [h.rarity ?? "", h.rarity ?? ""];
    case "language":
      return [h.language, h.language];
    case "condition": {
      const condition = h.grader ? `${h.grader} ${h.grade ?? ""}`.trim() : (h.sealed_condition ?? h.condition);
      return [condition, condition];
    }
  }
}
