// Offers and bundles live at their own addresses; a link that names the other kind (an old
// link, or a list that does not know the kind) is sent on to where the record really lives.
import type { QueryClient } from "@tanstack/react-query";
import { notFound, redirect } from "@tanstack/react-router";
import { ApiError } from "@/lib/api/client";
import type { OfferKind } from "@quorvel/domain";
import { offerQueryOptions, type Offer } from "./api";

export type OfferPageKind = "offer" | "bundle";

export type OfferPageTarget =
  | { to: "/board/offers/$offerId"; params: { offerId: string } }
  | { to: "/board/bundles/$bundleId"; params: { bundleId: string } };

/** Where an offer should be shown when it was opened on `page`, or null when it is there already. */
export function offerPageTarget(page: OfferPageKind, offer: { id: string; kind: OfferKind }): OfferPageTarget | null {
  if (offer.kind === "bundle" && page !== "bundle")
    return { to: "/board/bundles/$bundleId", params: { bundleId: offer.id } };
  if (offer.kind !== "bundle" && page !== "offer")
    return { to: "/board/offers/$offerId", params: { offerId: offer.id } };
  return null;
}

/**
 * Reads the offer into the cache before its page renders and moves to the right page. An
 * unknown offer is the not-found screen; any other failure (no network, a server error)
 * leaves the page where it is, and the page shows its error state with a retry.
 */
export async function loadOfferPage(
  queryClient: QueryClient,
  page: OfferPageKind,
  id: string,
  search: Record<string, unknown>,
): Promise<void> {
  let offer: Offer;
  try {
    offer = await queryClient.ensureQueryData(offerQueryOptions(id));
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) throw notFound();
    if (error instanceof ApiError) return;
    throw error;
  }
  const target = offerPageTarget(page, offer);
  if (target) throw redirect({ ...target, search, replace: true });
}
