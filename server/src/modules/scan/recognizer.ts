import type { ScanCard, ScanResult } from "@quorvel/domain";
import type { DB } from "../../db/database";
import { json } from "../../http/util";
import { priceView } from "../catalog/views";
import { InvalidImage, locateCard } from "./locate";
import { type CardEntry, collectorNumber, matchCard, RecognitionIndex } from "./match";
import { readText } from "./ocr";

/** Tesseract's data name for each catalogue language read on cards. */
const OCR_LANGUAGES: Record<string, string> = { en: "eng", ja: "jpn+eng" };

export type TextReader = (card: Buffer, language: string) => Promise<string[]>;

/**
 * Recognises cards in photos: finds the card, reads it and matches it against the catalogue.
 * The catalogue's cards are indexed in memory on first use (their names, numbers and sets
 * change only with the catalogue itself).
 */
export class Recognizer {
  private index: Promise<{ index: RecognitionIndex; setNames: Map<string, string> }> | null = null;

  constructor(
    private readonly db: DB,
    private readonly reader: TextReader = readText,
  ) {}

  /** Forgets the index after the catalogue changed. */
  invalidate(): void {
    this.index = null;
  }

  private load() {
    this.index ??= (async () => {
      const sets = await this.db
        .selectFrom("sets")
        .select(["id", "name", "official_count", "total_count", "abbreviation"])
        .execute();
      const bySet = new Map(sets.map((s) => [s.id, s]));
      const rows = await this.db
        .selectFrom("items")
        .select(["id", "name", "name_norm", "number", "set_id", "language"])
        .where("kind", "=", "card")
        .execute();
      const entries: CardEntry[] = rows.map((r) => {
        const set = bySet.get(r.set_id);
        return {
          id: r.id,
          name: r.name,
          nameNorm: r.name_norm,
          number: collectorNumber(r.number ?? ""),
          setId: r.set_id,
          setTotals: set ? [set.official_count, set.total_count] : [],
          setMark: set?.abbreviation ?? null,
          language: r.language,
        };
      });
      return { index: new RecognitionIndex(entries), setNames: new Map(sets.map((s) => [s.id, s.name])) };
    })();
    return this.index;
  }

  /** One photo's result; an image that does not decode is an error, never a failure of the batch. */
  async recognize(bytes: Buffer, language?: string): Promise<ScanResult> {
    let located: Awaited<ReturnType<typeof locateCard>>;
    try {
      located = await locateCard(bytes);
    } catch (error) {
      if (error instanceof InvalidImage) return { status: "error", reason: "invalid_image" };
      throw error;
    }
    const { index } = await this.load();
    const lines = await this.reader(located.image, OCR_LANGUAGES[language ?? "en"] ?? "eng");
    const match = matchCard(index, lines);
    if (match.match === "none") return { status: "none", quadFound: located.quadFound };
    const results = await this.cards(index, [match.pick, ...match.candidates]);
    const key = (e: CardEntry) => `${e.setId}/${e.number}`;
    return {
      status: "ok",
      match: match.match,
      pick: { cardKey: key(match.pick), itemId: match.pick.id },
      candidates: match.candidates.map((c) => ({ cardKey: key(c), itemId: c.id })),
      results,
    };
  }

  /** The cards of the given entries (one per set and number) with every printing and its price. */
  private async cards(index: RecognitionIndex, entries: CardEntry[]): Promise<ScanCard[]> {
    const { setNames } = await this.load();
    const cards = new Map<string, CardEntry[]>();
    for (const entry of entries) {
      const key = `${entry.setId}/${entry.number}`;
      if (cards.has(key)) continue;
      cards.set(
        key,
        index.withNumber(entry.number).filter((e) => e.setId === entry.setId),
      );
    }
    const ids = [...cards.values()].flat().map((e) => e.id);
    const rows = ids.length
      ? await this.db
          .selectFrom("items")
          .select(["id", "language", "variants", "usd", "eur", "price_updated_at"])
          .where("id", "in", ids)
          .execute()
      : [];
    const byId = new Map(rows.map((r) => [r.id, r]));
    return [...cards.entries()].map(([cardKey, printings]) => {
      const first = printings[0]!;
      return {
        cardKey,
        name: first.name,
        number: first.number || null,
        setId: first.setId,
        setName: setNames.get(first.setId) ?? first.setId,
        printings: printings.flatMap((p) => {
          const row = byId.get(p.id);
          return row
            ? [
                {
                  itemId: p.id,
                  language: row.language,
                  variants: json<string[]>(row.variants, []),
                  price: priceView(row),
                },
              ]
            : [];
        }),
      };
    });
  }
}
