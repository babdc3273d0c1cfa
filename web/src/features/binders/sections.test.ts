import { describe, expect, it } from "vitest";
import { filterOf } from "./rule-filter";
import { emptySection, MAX_SECTIONS, moveSection, sectionDrafts, sectionsToSave } from "./sections";

const draft = (patch: Partial<ReturnType<typeof emptySection>>) => ({ ...emptySection(), ...patch });

describe("rule sections as the settings form saves them", () => {
  it.each([
    { name: "no name", patch: { setId: "sv1" }, saved: false },
    { name: "no condition", patch: { name: "Base" }, saved: false },
    { name: "blank name", patch: { name: "  ", setId: "sv1" }, saved: false },
    { name: "name and set", patch: { name: " Base ", setId: "sv1" }, saved: true },
  ])("a section with $name is saved: $saved", ({ patch, saved }) => {
    expect(sectionsToSave([draft(patch)]) !== null).toBe(saved);
  });

  it("writes the start, a clamped page and the sort, and keeps conditions the form does not show", () => {
    const [stored] = sectionDrafts([
      {
        name: "Pikachu",
        filter: { dexIds: [25], setIds: ["sv1", "sv2"] },
        start: { kind: "page", page: 3, fixed: true },
        sort: [{ key: "price", dir: "desc" }],
      },
    ]);
    expect(stored).toMatchObject({ start: "page", page: "3", fixed: true, sort: "custom", setId: "sv1" });
    const saved = sectionsToSave([
      { ...stored!, page: "800", nameContains: "ex" },
      draft({ name: "Rest", seriesId: "sv", start: "next_spread", sort: "dex_release" }),
      draft({ name: "Names", nameContains: "Eevee" }),
    ])!;
    expect(saved).toEqual([
      {
        name: "Pikachu",
        filter: { dexIds: [25], setIds: ["sv1", "sv2"], nameContains: "ex" },
        start: { kind: "page", page: 500, fixed: true },
        sort: [{ key: "price", dir: "desc" }],
      },
      {
        name: "Rest",
        filter: { seriesIds: ["sv"] },
        start: { kind: "next_spread" },
        sort: [
          { key: "dex", dir: "asc" },
          { key: "release", dir: "asc" },
        ],
      },
      { name: "Names", filter: { nameContains: "Eevee" }, start: { kind: "continue" }, sort: [] },
    ]);
  });

  it("never saves more than the section limit and reorders within bounds", () => {
    const many = Array.from({ length: MAX_SECTIONS + 2 }, (_, i) => draft({ name: `S${i}`, setId: "sv1" }));
    expect(sectionsToSave(many)).toHaveLength(MAX_SECTIONS);
    const [a, b] = [draft({ name: "a" }), draft({ name: "b" })];
    expect(moveSection([a, b], 0, 1).map((s) => s.name)).toEqual(["b", "a"]);
    expect(moveSection([a, b], 0, -1).map((s) => s.name)).toEqual(["a", "b"]);
  });

  it("clears the edited conditions of the main rule but keeps the species of a split binder", () => {
    expect(filterOf({ setId: "", seriesId: "", nameContains: "" }, { setIds: ["sv1"] })).toBeNull();
    expect(filterOf({ setId: "", seriesId: "", nameContains: "" }, { dexIds: [25], setIds: ["sv1"] })).toEqual({
      dexIds: [25],
    });
  });
});
