import { describe, expect, it } from "vitest";
import { e2eSuite } from "./browser";

const { web, call, onboardedUser, signedIn } = e2eSuite();

/** An auction two minutes from its end, listed through the API. */
async function auctionEndingSoon() {
  const seller = await onboardedUser();
  const copy = await call<{ copy: { id: string } }>("/v1/inventory/copies", seller.token, {
    itemId: "swsh3.5-1",
    variant: "holo",
    quantity: 1,
  });
  const offer = await call<{ id: string }>("/v1/offers", seller.token, {
    title: "Venusaur V auction",
    amount: 100,
    currency: "PHP",
    delivery: "both",
    lines: [{ copyId: copy.copy.id, quantity: 1 }],
    sale: {
      format: "auction",
      startBid: 100,
      increment: 10,
      endsAt: new Date(Date.now() + 2 * 60_000).toISOString(),
      payWithinHours: 24,
    },
  });
  return offer.id;
}

describe("auctions on the board", () => {
  it("takes bids from two buyers live, holds the minimum and moves the end on a last-minutes bid", async () => {
    const offerId = await auctionEndingSoon();
    const [alice, bob] = [await onboardedUser(), await onboardedUser()];
    const first = await signedIn(alice.token);
    const second = await signedIn(bob.token);
    const a = first.page;
    const b = second.page;

    await a.goto(`${web}/board/offers/${offerId}`);
    await a.getByText("Starting bid").waitFor();
    expect(await a.getByTestId("time-left").textContent()).toMatch(/Ending soon · [12]:\d\d/);
    await a.getByRole("button", { name: "Place bid · ₱100.00" }).click();
    const dialog = a.getByRole("dialog");
    await dialog.getByText("This bid moves the end to 30 minutes from now.").waitFor();
    await dialog.getByRole("button", { name: "Confirm" }).click();
    await a.getByText("You're the highest bidder.").waitFor();

    await b.goto(`${web}/board/offers/${offerId}`);
    await b.getByText(/1 bids · by @/).waitFor();
    // Below the minimum nothing is sent.
    await b.getByLabel("Your bid · at least ₱110.00").fill("105");
    await b.getByRole("button", { name: "Place bid · ₱110.00" }).click();
    await b.getByText("Bid at least ₱110.00: the current bid plus the ₱10.00 step.").waitFor();
    await b.getByRole("button", { name: "+₱20.00" }).click();
    await b.getByRole("button", { name: "Place bid · ₱125.00" }).click();
    await b.getByRole("dialog").getByRole("button", { name: "Confirm" }).click();
    await b.getByText("You're the highest bidder.").waitFor();

    // Alice hears of it without reloading.
    await a.getByText("You've been outbid.").waitFor();
    expect(await a.getByTestId("current-bid").textContent()).toBe("₱125.00");
    await a.getByLabel("Your bid · at least ₱135.00").waitFor();
    // The late bids moved the end to half an hour after the last one.
    expect(await a.getByTestId("time-left").textContent()).toMatch(/Ending soon · (29|30):\d\d/);
    await a.getByTestId("sale-history").getByText("A late bid moved the end").first().waitFor();

    expect(first.errors).toEqual([]);
    expect(second.errors).toEqual([]);
    await a.context().close();
    await b.context().close();
  });
});
