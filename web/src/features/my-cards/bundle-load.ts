// The edit page of a bundle is the seller's alone; anyone else, and a bundle that can no
// longer change, is sent to the bundle's own page.
import type { QueryClient } from "@tanstack/react-query";
import { notFound, redirect } from "@tanstack/react-router";
import { ApiError } from "@/lib/api/client";
import { offerQueryOptions, type Offer } from "@/features/board/api";
import { sessionQueryOptions } from "@/features/session";

type Target =
  | { to: "/board/bundles/$bundleId"; params: { bundleId: string } }
  | { to: "/board/offers/$offerId"; params: { offerId: string } };

/** Where the edit page of this offer sends the viewer, or null when they may edit it here. */
export function editTarget(
  offer: { id: string; kind: string; status: string; seller: { id: string } },
  viewerId: string | null | undefined,
): Target | null {
  if (offer.kind !== "bundle") return { to: "/board/offers/$offerId", params: { offerId: offer.id } };
  if (!viewerId || offer.seller.id !== viewerId || offer.status !== "active")
    return { to: "/board/bundles/$bundleId", params: { bundleId: offer.id } };
  return null;
}

export async function loadEditBundle(queryClient: QueryClient, id: string): Promise<void> {
  let offer: Offer;
  try {
    offer = await queryClient.ensureQueryData(offerQueryOptions(id));
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) throw notFound();
    // Without the bundle the page shows its own error state and retry.
    if (error instanceof ApiError) return;
    throw error;
  }
  const session = await queryClient.ensureQueryData(sessionQueryOptions);
  const target = editTarget(offer, session.me?.user.id);
  if (target) throw redirect({ ...target, replace: true });
}
