import type { bidInput, claimInput, SaleClaim, SaleRecord } from "@quorvel/domain";
import type { z } from "zod";

export type ClaimInput = z.output<typeof claimInput>;
export type BidInput = z.output<typeof bidInput>;
export interface ClaimAnswer {
  sale: SaleRecord;
  claim: SaleClaim | null;
}
