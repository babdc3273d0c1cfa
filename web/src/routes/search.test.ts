import { describe, expect, it } from "vitest";
import { searchRules } from "./search";

describe("search rules", () => {
  it.each([
    ["a number the router parsed from the address", { q: 151 }, { q: "151" }],
    ["a boolean the router parsed from the address", { q: true }, { q: "true" }],
    ["plain text", { q: "pikachu" }, { q: "pikachu" }],
    ["text over its limit is dropped", { q: "x".repeat(101) }, {}],
    ["an object is dropped", { q: { a: 1 } }, {}],
  ])("keeps text fields as text: %s", (_name, input, expected) => {
    const parsed = searchRules.myCards.parse(input);
    expect(Object.fromEntries(Object.entries(parsed).filter(([, v]) => v !== undefined))).toEqual(expected);
  });

  it("keeps the offer page's `fb` flag whatever form the address gives it", () => {
    expect(searchRules.offer.parse({ fb: 1 })).toEqual({ fb: "1" });
    expect(searchRules.offer.parse({ fb: "post" })).toEqual({ fb: "post" });
  });

  it.each([
    ["/dashboard", "/dashboard"],
    ["//evil.example", undefined],
    ["https://evil.example", undefined],
  ])("follows only redirects inside the client: %s", (redirect, expected) => {
    expect(searchRules.signIn.parse({ redirect }).redirect).toBe(expected);
  });
});
