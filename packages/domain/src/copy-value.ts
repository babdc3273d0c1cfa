import type { CardCondition } from "./vocab";

// What one copy is worth against the raw near-mint price of its printing. The client and the
// server both value copies by these tables, so a lot shows the same value on every screen.

/** A card's value in its condition, as a share of near-mint. */
export const CONDITION_VALUE: Record<CardCondition, number> = { NM: 1, LP: 0.85, MP: 0.7, HP: 0.5, DMG: 0.3 };

/** A sealed product's value in its condition, as a share of a mint one. */
export const SEALED_CONDITION_VALUE: Record<string, number> = {
  mint: 1,
  damaged_box: 0.85,
  no_shrink: 0.7,
  opened: 0.45,
};

// A slabbed card against a raw near-mint one, by grade (the half grades sit between).
const GRADE_VALUE: Array<[grade: number, factor: number]> = [
  [10, 6],
  [9.5, 3.4],
  [9, 2.2],
  [8.5, 1.6],
  [8, 1.35],
  [7.5, 1.15],
  [7, 1],
  [6, 0.85],
  [5, 0.72],
  [4, 0.62],
  [3, 0.52],
  [2, 0.45],
  [1, 0.38],
];

// Collectors pay most for the same grade from PSA; a BGS 10 (Pristine) trades above a PSA 10.
const GRADER_WEIGHT: Record<string, number> = {
  PSA: 1,
  BGS: 0.9,
  CGC: 0.75,
  SGC: 0.8,
  TAG: 0.7,
  ACE: 0.6,
  other: 0.55,
};
const BGS_PRISTINE = 1.5;
/** Gem-mint vintage cards are scarce: their premium above raw grows by this much. */
const VINTAGE_GEM_PREMIUM = 1.8;
/** Cards printed before this year count as vintage for grading premiums. */
export const VINTAGE_BEFORE_YEAR = 2004;

export function isVintage(releaseDate: string | null | undefined): boolean {
  return !!releaseDate && Number(releaseDate.slice(0, 4)) < VINTAGE_BEFORE_YEAR;
}

/** A graded card's value against a raw near-mint copy of the same printing. */
export function gradedValue(grader: string, grade: number, vintage: boolean): number {
  const clamped = Math.min(10, Math.max(1, grade));
  const step = GRADE_VALUE.find(([g]) => clamped >= g) ?? GRADE_VALUE[GRADE_VALUE.length - 1];
  let factor = step[1];
  if (vintage && clamped >= 9) factor = 1 + (factor - 1) * VINTAGE_GEM_PREMIUM;
  const weight = grader === "BGS" && clamped === 10 ? BGS_PRISTINE : (GRADER_WEIGHT[grader] ?? GRADER_WEIGHT.other);
  // The grader's standing scales the premium above raw; a low grade is worth what it is.
  return factor >= 1 ? 1 + (factor - 1) * weight : factor;
}

export interface CopyValueInput {
  condition?: string | null;
  sealedCondition?: string | null;
  grader?: string | null;
  grade?: number | null;
}

/** One copy's value as a share of its printing's raw near-mint (or mint sealed) price. */
export function copyValueFactor(copy: CopyValueInput, releaseDate: string | null | undefined): number {
  if (copy.grader && copy.grade != null) return gradedValue(copy.grader, copy.grade, isVintage(releaseDate));
  if (copy.sealedCondition) return SEALED_CONDITION_VALUE[copy.sealedCondition] ?? 1;
  return CONDITION_VALUE[copy.condition as CardCondition] ?? 1;
}
