import type { Transaction } from "kysely";
import type { bidInput, claimInput, SaleClaim, SaleRecord } from "@quorvel/domain";
import type { z } from "zod";
import type { Database, NotificationTable, OfferTable, SaleClaimTable, SaleTable } from "../../db/schema";
import type { NotificationEvent } from "../notifications/service";
import type { SaleConfig } from "./rules";

export type Trx = Transaction<Database>;
export type TimedConfig = Exclude<SaleConfig, { format: "fixed" }>;

/** What one change of a sale collects on its way: notifications to send and offers to refresh. */
export interface SaleStep {
  now: number;
  events: NotificationEvent[];
  stored: NotificationTable[];
  offers: Set<string>;
  users: Set<string>;
}

/** An offer's sale as a change reads it: the offer, its format, the sale row and this round's claims. */
export interface Loaded {
  offer: OfferTable;
  config: SaleConfig;
  sale: SaleTable;
  claims: SaleClaimTable[];
}

export type ClaimInput = z.output<typeof claimInput>;
export type BidInput = z.output<typeof bidInput>;
export interface ClaimAnswer {
  sale: SaleRecord;
  claim: SaleClaim | null;
}
