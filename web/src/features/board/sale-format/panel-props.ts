import type { ClaimAction } from "../api";
import type { Money, Sale } from "./model";

/** What the panel of every format gets from the sale panel around it. */
export interface PanelProps {
  sale: Sale;
  money: Money;
  now: number;
  /** The sale runs, the user may take part and no request of the page is pending. */
  canAct: boolean;
  busy: boolean;
  /** Asks to confirm a claim, with what the preview shows. */
  onClaim: (body: { quantity: number; queueForRest: boolean } | { tier: string }, preview: { count?: number }) => void;
  onBid: (body: { amount: number } | { buyNow: true }) => void;
  onClaimAction: (claimId: string, action: ClaimAction) => void;
}
