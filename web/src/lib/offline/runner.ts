// Carries out one queued collection change against the server. Each change carries its own
// id as the idempotency key, so a replay after an interrupted flush is applied only once.
import type { Lots } from "@quorvel/domain";
import { api, ApiError, unwrap } from "@/lib/api/client";
import { isOfflineError } from "./offline-error";
import type { RunOutcome } from "./offline";
import type { QueuedOp } from "./offline-state";

/** The lot a remove takes a copy from: the newest one of the variant with a copy not reserved. */
export function lotToRemoveFrom(lots: Lots["items"], variant: string): Lots["items"][number] | null {
  let best: Lots["items"][number] | null = null;
  for (const lot of lots) {
    if (lot.variant !== variant || lot.quantity - lot.reservedQuantity <= 0) continue;
    if (!best || String(lot.createdAt) > String(best.createdAt)) best = lot;
  }
  return best;
}

function createdAtText(value: unknown): string {
  return value instanceof Date ? value.toISOString() : String(value);
}

async function apply(op: QueuedOp): Promise<"applied" | "not_owned"> {
  const headers = { "idempotency-key": op.id };
  if (op.kind === "add") {
    const body = {
      itemId: op.itemId,
      variant: op.variant,
      quantity: 1,
      ...(op.binderId ? { binderId: op.binderId } : {}),
    };
    unwrap(await api.inventory.copies.post(body, { headers }));
    return "applied";
  }
  const lots = unwrap(await api.inventory.items(op.itemId).lots.get<Lots>());
  const items = (lots?.items ?? []).map((lot) => ({ ...lot, createdAt: createdAtText(lot.createdAt) }));
  const lot = lotToRemoveFrom(items, op.variant);
  if (!lot) return "not_owned";
  unwrap(await api.inventory.copies(lot.id).adjust.post({ delta: -1 }, { headers }));
  return "applied";
}

export async function runQueuedOp(op: QueuedOp): Promise<RunOutcome> {
  try {
    return await apply(op);
  } catch (error) {
    if (isOfflineError(error)) return "offline";
    if ((error instanceof ApiError && error.code === "not_found") || (error as { status?: unknown })?.status === 404)
      return "gone";
    return "rejected";
  }
}
