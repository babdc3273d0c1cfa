import { describe, expect, it } from "vitest";
import { groupName, initialSplit, proposeBinders, type SpeciesCount } from "./model";

const species = (entries: Array<[number, string | null, number]>): SpeciesCount[] =>
  entries.map(([dexId, name, count]) => ({ dexId, name, count }));

describe("split proposal", () => {
  it("proposes one species in English and Japanese with promos apart, language by language", () => {
    const one = species([[25, "Pikachu", 40]]);
    const state = initialSplit(one, ["en", "ja"]);
    expect(state).toEqual({ groups: [[25]], everythingElse: false, promos: true, languages: ["en", "ja"] });
    expect(proposeBinders(state, one)).toEqual([
      { name: "Pikachu · EN", rule: { dexIds: [25], promo: "exclude" }, ruleLang: "en" },
      { name: "Promos · EN", rule: { promo: "only" }, ruleLang: "en" },
      { name: "Pikachu · JP", rule: { dexIds: [25], promo: "exclude" }, ruleLang: "ja" },
      { name: "Promos · JP", rule: { promo: "only" }, ruleLang: "ja" },
    ]);
  });

  it("names the rest after the species left and excludes every grouped one", () => {
    const list = species([
      [25, "Pikachu", 9],
      [26, "Raichu", 5],
      [172, "Pichu", 3],
      [133, null, 2],
    ]);
    const binders = proposeBinders(
      { groups: [[25], [26]], everythingElse: true, promos: false, languages: ["both"] },
      list,
    );
    expect(binders.map((b) => b.name)).toEqual(["Pikachu", "Raichu", "Pichu & #133"]);
    expect(binders[2].rule).toEqual({ not: { dexIds: [25, 26] } });
    const many = species([1, 2, 3, 4, 5, 6, 7, 8].map((id) => [id, `S${id}`, 1]));
    expect(
      proposeBinders({ groups: [[1]], everythingElse: true, promos: false, languages: ["both"] }, many)[1].name,
    ).toBe("Everything else");
  });

  it("names a group of five after the first three and the count of the others", () => {
    const list = species([1, 2, 3, 4, 5].map((id) => [id, `S${id}`, 1]));
    expect(groupName([1, 2, 3, 4, 5], list)).toBe("S1 & S2 & S3 +2");
  });
});
