import { describe, expect, it } from "vitest";
import { changedFields } from "./offer-edit-dialog";
import { bodyOf, draftOf } from "./offer-form-model";

const stored = {
  title: "Venusaur V",
  amount: 450,
  currency: "PHP",
  delivery: "both",
  shippingPaidBy: "buyer",
  paymentTags: ["gcash"],
  regionCode: "130000000",
  provinceCode: null,
  cityCode: null,
  meetupSpots: "SM North",
  description: null,
};
const line = [{ copyId: "c1", quantity: 2 }];

describe("the single offer edit", () => {
  it("sends only the fields that changed, read through the offer rules", () => {
    const before = bodyOf(draftOf(stored), line);
    const cases: Array<{ change: Record<string, unknown>; quantity?: number; expected: Record<string, unknown> }> = [
      { change: {}, expected: {} },
      // A title typed with spaces around it and a price typed with a comma are no change.
      { change: { title: "  Venusaur V ", amount: "450,00" }, expected: {} },
      { change: { amount: "399.5" }, expected: { amount: 399.5 } },
      { change: { paymentTags: ["gcash", "maya"] }, expected: { paymentTags: ["gcash", "maya"] } },
      { change: { delivery: "shipping" }, expected: { delivery: "shipping", meetupSpots: "" } },
      { change: { regionCode: "", cityCode: "" }, expected: { regionCode: null } },
      { change: {}, quantity: 3, expected: { lines: [{ copyId: "c1", quantity: 3 }] } },
    ];
    for (const c of cases) {
      const draft = { ...draftOf(stored), ...c.change };
      const next = bodyOf(draft, [{ copyId: "c1", quantity: c.quantity ?? 2 }]);
      expect(changedFields(before, next), JSON.stringify(c.change)).toEqual(c.expected);
    }
  });
});
