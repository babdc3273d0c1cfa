import { afterEach, describe, expect, it } from "vitest";
import { overwriteGetLocale } from "@/paraglide/runtime.js";
import { cardTypeName, copyDescription, rarityName, variantName } from "./catalogue-names";

afterEach(() => overwriteGetLocale(() => "en"));

describe("catalogue values in words", () => {
  it.each([
    ["holo:shadowless:first-edition", "Holo · Shadowless · 1st edition"],
    ["reverse", "Reverse holo"],
    ["normal:pre-release", "Normal · Pre release"],
    ["", ""],
  ])("variant %j reads %j", (variant, expected) => {
    expect(variantName(variant)).toBe(expected);
  });

  it.each([
    ["Illustration Rare", "Illustration rare"],
    ["Rare Holo", "Holo rare"],
    ["Crown", "Crown"],
    ["None", null],
    [null, null],
  ])("rarity %j reads %j", (rarity, expected) => {
    expect(rarityName(rarity)).toBe(expected);
  });

  it("follows the interface language", () => {
    overwriteGetLocale(() => "de");
    expect([variantName("holo:first-edition"), rarityName("Common"), cardTypeName("Lightning")]).toEqual([
      "Holo · 1. Auflage",
      "Häufig",
      "Elektro",
    ]);
  });

  it("describes a graded copy and a sealed one", () => {
    const base = { variant: "holo:shadowless", language: "en", condition: "NM", sealedCondition: null };
    expect(copyDescription({ ...base, grader: "PSA", grade: 9.5 })).toBe("NM · EN · Holo · Shadowless · PSA 9.5");
    expect(
      copyDescription({ ...base, variant: "sealed", sealedCondition: "no_shrink", grader: null, grade: null }),
    ).toBe("No shrink wrap · EN · Sealed");
  });
});
