import { describe, expect, it } from "vitest";
import { swapPrinting } from "./entries";

const entry = (itemId: string, count: number) => ({ itemId, count, item: { id: itemId } });

describe("swapping a printing", () => {
  it.each([
    [
      "replaces the printing in its place",
      [entry("a", 2), entry("b", 1)],
      "a",
      "c",
      [
        ["c", 2],
        ["b", 1],
      ],
    ],
    [
      "merges with the new printing already in the deck",
      [entry("a", 3), entry("b", 1), entry("c", 2)],
      "a",
      "c",
      [
        ["c", 5],
        ["b", 1],
      ],
    ],
    ["caps the merged count", [entry("a", 50), entry("c", 50)], "a", "c", [["c", 59]]],
    ["leaves the deck as it was for the same printing", [entry("a", 2)], "a", "a", [["a", 2]]],
    ["leaves the deck as it was for a printing no longer in it", [entry("a", 2)], "x", "c", [["a", 2]]],
  ])("%s", (_case, entries, from, to, expected) => {
    const after = swapPrinting(entries, from, { id: to }, 59);
    expect(after.map((e) => [e.itemId, e.count])).toEqual(expected);
  });
});
