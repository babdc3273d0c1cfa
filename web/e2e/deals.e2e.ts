import { describe, expect, it } from "vitest";
import { e2eSuite } from "./browser";

const { web, call, onboardedUser, signedIn } = e2eSuite();

/** A seller's single offer and a buyer's meetup request for it, accepted by the seller. */
async function acceptedMeetupDeal() {
  const seller = await onboardedUser();
  const buyer = await onboardedUser();
  const copy = await call<{ copy: { id: string } }>("/v1/inventory/copies", seller.token, {
    itemId: "swsh3.5-1",
    variant: "holo",
    quantity: 1,
  });
  // Adding a copy earns a badge; its celebration is not what this test is about.
  const unseen = await call<{ items: Array<{ id: string }> }>("/v1/badges/unseen", seller.token);
  if (unseen.items.length) await call("/v1/badges/seen", seller.token, { ids: unseen.items.map((b) => b.id) });
  const milestones = await call<{ items: Array<{ id: string; seenAt: string | null }> }>(
    "/v1/me/milestones",
    seller.token,
  );
  for (const reached of milestones.items.filter((x) => !x.seenAt))
    await call(`/v1/me/milestones/${reached.id}/seen`, seller.token, {});
  const offer = await call<{ id: string }>("/v1/offers", seller.token, {
    title: "Venusaur V",
    amount: 450,
    currency: "PHP",
    delivery: "both",
    lines: [{ copyId: copy.copy.id, quantity: 1 }],
  });
  const request = await call<{ id: string }>(`/v1/offers/${offer.id}/deals`, buyer.token, {
    lines: [{ offerId: offer.id, quantity: 1 }],
    delivery: "meetup",
  });
  const accepted = await call<{ deal: { id: string } }>(`/v1/proposals/${request.id}/accept`, seller.token, {});
  return { seller, buyer, dealId: accepted.deal.id };
}

describe("deals", () => {
  it("runs a meetup deal from confirmation through the QR handover to both ratings", async () => {
    const { seller, buyer, dealId } = await acceptedMeetupDeal();
    const s = await signedIn(seller.token);
    const b = await signedIn(buyer.token);

    // The buyer confirms from the deal list.
    await b.page.goto(`${web}/board/deals`);
    const card = b.page.getByRole("listitem").filter({ hasText: "Venusaur V" });
    await card.getByText("Waiting for confirmation").waitFor();
    await card.getByRole("button", { name: "Confirm deal" }).click();
    await b.page.getByText("Deal updated", { exact: true }).waitFor();

    await Promise.all([s.page.goto(`${web}/board/deals/${dealId}`), b.page.goto(`${web}/board/deals/${dealId}`)]);
    await s.page.getByText("Deal confirmed").waitFor();

    // The buyer shows the code, the seller types it in.
    await b.page.getByRole("button", { name: "Meetup QR" }).click();
    const shown = b.page.getByTestId("handover-code");
    await shown.waitFor();
    const code = (await shown.textContent())?.replace(/\D/g, "") ?? "";
    expect(code).toMatch(/^\d{6}$/);
    await b.page
      .getByRole("dialog")
      .getByText(/Valid for \d:\d\d/)
      .waitFor();

    await s.page.getByRole("button", { name: "Scan their QR" }).click();
    const entry = s.page.getByRole("dialog");
    await entry.getByLabel("Enter the 6-digit code").fill(`${code.slice(0, 3)} x${code.slice(3)}`);
    await entry.getByRole("button", { name: "Confirm handover" }).click();
    await s.page.getByRole("dialog").getByText("Handed over").waitFor();

    // Without a reload the buyer's dialog asks to check the card, then completes the deal.
    await b.page.getByRole("dialog").getByText("Check the card").waitFor();
    await b.page.getByRole("button", { name: "I received it" }).click();
    await b.page.getByRole("dialog").getByText("Deal complete").waitFor();
    await b.page.getByRole("dialog").getByRole("button", { name: "Rate" }).click();
    const rating = b.page.getByRole("dialog");
    await rating.getByRole("button", { name: "5 stars" }).click();
    await rating.getByText("Friendly", { exact: true }).click();
    await rating.getByRole("button", { name: "Rate", exact: true }).click();
    await b.page.getByText("Thanks for your rating", { exact: true }).first().waitFor();

    await s.page.getByRole("dialog").getByText("Deal complete").waitFor();
    await s.page.getByRole("dialog").getByRole("button", { name: "Rate" }).click();
    const back = s.page.getByRole("dialog");
    await back.getByRole("button", { name: "4 stars" }).click();
    await back.getByRole("button", { name: "Rate", exact: true }).click();
    await s.page.getByText("Thanks for your rating", { exact: true }).first().waitFor();

    const ratings = await call<{ count: number; items: Array<{ stars: number }> }>(
      `/v1/users/${seller.username}/ratings`,
      null,
    );
    expect(ratings).toMatchObject({ count: 1, items: [{ stars: 5 }] });
    expect([...s.errors, ...b.errors]).toEqual([]);
    await s.page.context().close();
    await b.page.context().close();
  });
});
