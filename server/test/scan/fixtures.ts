import { readFileSync } from "node:fs";
import path from "node:path";
import { type CardFace, renderShot, type Shot } from "./render-cards";

// The fixture photos: catalogue cards of several eras, each photographed in its own way, and
// what recognition must say about each. "right" photos must come back as their card; the
// "hard" ones (heavy blur, a name the face cuts short) may come back weak or as nothing, but
// never as a confident other card.

interface SeedCard {
  id: string;
  setId: string;
  number: string;
  name: string;
}
interface SeedSet {
  id: string;
  abbreviation?: string;
  cardCount: { official: number; total: number };
}

export interface Fixture {
  itemId: string;
  face: CardFace;
  shot: Shot;
  expect: "right" | "hard";
}

const CARDS: Array<[string, Shot, Fixture["expect"]]> = [
  ["base4-1", { angle: 0, blur: 0, glare: false, background: "cloth" }, "right"],
  ["ex6-13", { angle: 7, blur: 1, glare: true, background: "wood" }, "right"],
  ["pl1-84", { angle: -11, blur: 1.2, glare: true, glareAt: 0.15, background: "dark" }, "right"],
  ["sm8-119", { angle: 4, blur: 0.8, glare: true, glareAt: 0.45, background: "wood" }, "right"],
  ["sv02-009", { angle: -5, blur: 1, glare: false, background: "cloth" }, "right"],
  ["swsh12-141", { angle: 13, blur: 1.4, glare: true, background: "dark" }, "right"],
  ["2021swsh-12", { angle: 4, blur: 4, glare: false, background: "wood" }, "hard"],
  ["sv08-188", { angle: -3, blur: 1, glare: false, background: "cloth" }, "hard"],
];

function seed() {
  const dir = path.join(import.meta.dirname, "../../seed-data/catalog");
  const cards = JSON.parse(readFileSync(path.join(dir, "cards-en.json"), "utf8")) as SeedCard[];
  const sets = new Map(
    (JSON.parse(readFileSync(path.join(dir, "sets.json"), "utf8")) as SeedSet[]).map((s) => [s.id, s]),
  );
  return { cards, sets };
}

export function fixtures(): Fixture[] {
  const { cards, sets } = seed();
  return CARDS.map(([id, shot, expect]) => {
    const card = cards.find((c) => c.id === id);
    const set = card && sets.get(card.setId);
    if (!card || !set) throw new Error(`fixture card ${id} is not in the seed catalogue`);
    return {
      itemId: id,
      face: { name: card.name, number: card.number, setTotal: set.cardCount.official, setMark: set.abbreviation ?? "" },
      shot,
      expect,
    };
  });
}

// Cards leaning away from the camera at a slant: read through perspective correction, each must
// come back as its card, confidently.
const SKEWED: Array<[string, Shot]> = [
  ["base4-1", { angle: 8, skew: 0.3, blur: 0, glare: false, background: "cloth" }],
  ["ex6-13", { angle: -12, skew: 0.3, blur: 1, glare: true, background: "wood" }],
  ["sv02-009", { angle: 11, skew: 0.3, blur: 1, glare: false, background: "cloth" }],
  ["swsh12-141", { angle: -9, skew: 0.3, blur: 1.4, glare: true, background: "dark" }],
];

export function skewedFixtures(): Fixture[] {
  const all = fixtures();
  return SKEWED.map(([id, shot]) => ({ ...all.find((f) => f.itemId === id)!, shot, expect: "right" as const }));
}

export const renderFixture = (fixture: Fixture) => renderShot(fixture.face, fixture.shot);

const BENCH_SHOTS: Shot[] = [
  { angle: 0, blur: 0.6, glare: false, background: "cloth" },
  { angle: 6, blur: 1, glare: true, background: "wood" },
  { angle: -10, blur: 1.3, glare: true, glareAt: 0.15, background: "dark" },
  { angle: 14, blur: 1, glare: false, background: "wood" },
  { angle: -3, blur: 2.2, glare: true, glareAt: 0.5, background: "cloth" },
  { angle: 2, blur: 4, glare: false, background: "dark" },
];

/** A larger spread for the benchmark: `count` cards picked evenly through the catalogue. */
export function benchFixtures(count: number): Fixture[] {
  const { cards, sets } = seed();
  const printable = cards.filter((c) => /^\d+$/.test(c.number) && (sets.get(c.setId)?.cardCount.official ?? 0) > 0);
  return Array.from({ length: count }, (_, i) => {
    const card = printable[Math.floor(((i + 0.5) * printable.length) / count)]!;
    const set = sets.get(card.setId)!;
    const shot = BENCH_SHOTS[i % BENCH_SHOTS.length]!;
    return {
      itemId: card.id,
      face: { name: card.name, number: card.number, setTotal: set.cardCount.official, setMark: set.abbreviation ?? "" },
      shot,
      expect: shot.blur >= 4 ? "hard" : "right",
    };
  });
}
