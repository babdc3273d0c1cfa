// Requests of the scanners: recognition batches, the daily quota, adding a tray.
import { queryOptions } from "@tanstack/react-query";
import type { barcodeLookupAnswer, ScanQuota, ScanResult, ScanSessionBody, scanSessionAnswer } from "@quorvel/domain";
import { api, unwrap } from "@/lib/api/client";
import type { Revived } from "@/lib/api/revived";
import type { SendAnswer } from "./queue";
import type { UploadRecord } from "./queue-store";

export type SessionAnswer = Revived<typeof scanSessionAnswer>;

export const scanKeys = { all: ["scan"] as const, quota: () => ["scan", "quota"] as const };

export const quotaQueryOptions = () =>
  queryOptions({ queryKey: scanKeys.quota(), queryFn: async () => unwrap(await api.scan.quota.get()) as ScanQuota });

/** Sends one batch; a failure answers its status (null without one) for the queue to judge. */
export async function sendBatch(records: UploadRecord[], lang?: string): Promise<SendAnswer & { quota?: ScanQuota }> {
  const images = records.map((r, i) => new File([r.image], `scan-${i}.jpg`, { type: r.image.type || "image/jpeg" }));
  const result = await api.scan.batch.post(lang ? { images, lang } : { images });
  if (result.error) {
    const network = (result.error.value as { error?: { code?: string } } | null)?.error?.code === "network";
    return { ok: false, status: network ? null : result.status };
  }
  const body = result.data as { items: ScanResult[]; quota: ScanQuota };
  return { ok: true, items: body.items, quota: body.quota };
}

export async function addSession(body: ScanSessionBody): Promise<SessionAnswer> {
  return unwrap(await api.scan.sessions.post(body)) as SessionAnswer;
}

export async function undoBatch(batchId: string): Promise<void> {
  unwrap(await api.inventory.bulk.undo.post({ batchId }));
}

export type BarcodeLookup = Revived<typeof barcodeLookupAnswer>;
export interface SealedHit {
  id: string;
  name: string;
  setName: string;
}

export async function lookupBarcode(code: string): Promise<BarcodeLookup> {
  return unwrap(await api.barcodes.lookup.get({ query: { code } })) as BarcodeLookup;
}

export async function teachBarcode(code: string, itemId: string): Promise<void> {
  unwrap(await api.barcodes.post({ code, itemId }));
}

export async function confirmBarcode(id: string): Promise<void> {
  unwrap(await api.barcodes(id).confirm.post({}));
}

export async function searchSealed(q: string): Promise<SealedHit[]> {
  const page = unwrap(await api.catalog.search.get({ query: { q, kind: "sealed", limit: 10 } })) as {
    items: SealedHit[];
  };
  return page.items;
}

/** Tells the recogniser which card the user chose instead of its pick; a failure is not the user's concern. */
export function sendFeedback(body: {
  pickedItemId: string | null;
  correctItemId: string | null;
  match: "confident" | "card" | "weak" | "none";
}) {
  void api.scan.feedback.post(body).catch(() => {});
}
