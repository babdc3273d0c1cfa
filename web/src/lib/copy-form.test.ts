import { describe, expect, it } from "vitest";
import { addCopyRequest, editCopyRequest, newCopyDraft, type CopyDraft } from "./copy-form";

const card = { id: "c2", kind: "card", variants: ["holo", "reverse"], language: "ja" };
const draft: CopyDraft = { ...newCopyDraft(card, "EUR"), condition: "LP", quantity: "3" };

describe("adding a copy", () => {
  it("builds the request by the inventory rules, reading a comma as the decimal mark", () => {
    expect(addCopyRequest(card, draft)).toEqual({
      body: { itemId: "c2", variant: "holo", quantity: 3, language: "ja", condition: "LP" },
    });
    expect(
      addCopyRequest(card, {
        ...draft,
        price: "12,5",
        acquiredAt: "2024-02-29",
        grader: "CGC",
        grade: "9.5",
        certNumber: " 4123-55 ",
        note: " binder 2 ",
      }),
    ).toEqual({
      body: {
        itemId: "c2",
        variant: "holo",
        quantity: 3,
        language: "ja",
        condition: "LP",
        purchasePrice: 12.5,
        purchaseCurrency: "EUR",
        acquiredHow: "purchase",
        acquiredAt: "2024-02-29",
        grader: "CGC",
        grade: 9.5,
        certNumber: "4123-55",
        note: "binder 2",
      },
    });
    expect(
      addCopyRequest({ id: "box", kind: "sealed" }, { ...draft, variant: "sealed", condition: "no_shrink" }),
    ).toMatchObject({ body: { sealedCondition: "no_shrink" } });
  });

  it.each([
    [{ quantity: "0" }, "quantity"],
    [{ quantity: "1001" }, "quantity"],
    [{ quantity: "2.5" }, "quantity"],
    [{ quantity: "" }, "quantity"],
    [{ price: "-3" }, "price"],
    [{ price: "1.234" }, "price"],
    [{ price: "abc" }, "price"],
    [{ price: "100000001" }, "price"],
    [{ condition: "mint" }, "condition"],
    [{ language: "xx" }, "language"],
    [{ price: "5", currency: "XYZ" }, "currency"],
    [{ acquiredAt: "2999-12-31" }, "acquiredAt"],
    [{ grader: "PSA", certNumber: "12 34" }, "certNumber"],
    [{ note: "x".repeat(501) }, "note"],
  ])("refuses %j and names the field", (change, field) => {
    const result = addCopyRequest(card, { ...draft, ...change });
    expect("errors" in result && Object.keys(result.errors)).toEqual([field]);
  });

  it("drops a grade and certificate left behind when the grader is taken away", () => {
    expect(addCopyRequest(card, { ...draft, grader: "", grade: "10", certNumber: "99" })).toEqual({
      body: { itemId: "c2", variant: "holo", quantity: 3, language: "ja", condition: "LP" },
    });
  });
});

describe("editing a copy", () => {
  it("sends emptied fields as null so that they are cleared", () => {
    expect(editCopyRequest({ sealedCondition: null }, draft)).toEqual({
      body: {
        variant: "holo",
        language: "ja",
        condition: "LP",
        purchasePrice: null,
        purchaseCurrency: null,
        acquiredAt: null,
        grader: null,
        grade: null,
        certNumber: null,
        note: null,
      },
    });
  });

  it("keeps the grading of a sealed product", () => {
    const sealed = { ...draft, variant: "sealed", condition: "mint", grader: "PSA", grade: "9", certNumber: "77" };
    expect(editCopyRequest({ sealedCondition: "mint" }, sealed)).toMatchObject({
      body: { sealedCondition: "mint", grader: "PSA", grade: 9, certNumber: "77" },
    });
  });
});
