import { afterEach, describe, expect, it } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import { isNotFound, isRedirect } from "@tanstack/react-router";
import { setFetcher } from "@/lib/api/client";
import { offerKeys } from "./api";
import { loadOfferPage, offerPageTarget } from "./redirect";
import { marketValue } from "./format";

describe("offer and bundle pages", () => {
  it.each([
    ["offer", "single", null],
    ["bundle", "bundle", null],
    ["offer", "bundle", { to: "/board/bundles/$bundleId", params: { bundleId: "o1" } }],
    ["bundle", "single", { to: "/board/offers/$offerId", params: { offerId: "o1" } }],
  ] as const)("opened as %s, a %s offer goes to %o", (page, kind, target) => {
    expect(offerPageTarget(page, { id: "o1", kind })).toEqual(target);
  });

  // The loader reads through the real API client; a fetcher that answers as given stands in for the server.
  const clientAnswering = (status: number, body: unknown) => {
    setFetcher(async () =>
      status === 0
        ? Promise.reject(new TypeError("offline"))
        : new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } }),
    );
    return new QueryClient({ defaultOptions: { queries: { retry: false } } });
  };
  afterEach(() => setFetcher((...args) => fetch(...args)));
  const outcome = (promise: Promise<void>) =>
    promise.then(
      () => "rendered",
      (thrown: unknown) => thrown,
    );

  it("moves a bundle opened as an offer to its page with the same search, and caches the record", async () => {
    const queryClient = clientAnswering(200, { id: "b1", kind: "bundle" });
    const thrown = await outcome(loadOfferPage(queryClient, "offer", "b1", { fb: "1" }));
    expect(isRedirect(thrown)).toBe(true);
    expect((thrown as { options: unknown }).options).toMatchObject({
      to: "/board/bundles/$bundleId",
      params: { bundleId: "b1" },
      search: { fb: "1" },
      replace: true,
    });
    expect(queryClient.getQueryData(offerKeys.detail("b1"))).toEqual({ id: "b1", kind: "bundle" });
    expect(await outcome(loadOfferPage(queryClient, "bundle", "b1", {}))).toBe("rendered");
  });

  it("shows the not-found screen for an unknown offer and leaves other failures to the page", async () => {
    const missing = clientAnswering(404, { error: { code: "not_found", message: "no such offer", details: null } });
    expect(isNotFound(await outcome(loadOfferPage(missing, "offer", "x", {})))).toBe(true);
    const offline = clientAnswering(0, null);
    expect(await outcome(loadOfferPage(offline, "offer", "x", {}))).toBe("rendered");
  });
});

describe("market value of an offer", () => {
  const line = (usd: number | null, eur: number | null, quantity = 1) =>
    ({
      quantity,
      item: {
        price:
          usd === null && eur === null
            ? null
            : {
                usd,
                source: "tcgplayer",
                basis: "market",
                flags: { estimatedFromCardmarket: false, allLanguages: false },
                cardmarket: eur === null ? null : { eur, allLanguages: false },
              },
      },
    }) as never;

  it("adds the display prices of every copy in the user's currency", () => {
    expect(marketValue([line(2, null, 3), line(1, null)], "PHP", { PHP: 50 })).toEqual({
      amount: 350,
      currency: "PHP",
    });
    // A European-market currency takes the European market price first.
    expect(marketValue([line(10, 8)], "CHF", { EUR: 0.8, CHF: 0.9 })).toEqual({ amount: 9, currency: "CHF" });
  });

  it("gives no total when one card has no price, rather than too low a one", () => {
    expect(marketValue([line(2, null), line(null, null)], "USD", {})).toBeNull();
  });
});
