// "Sell your extras": the surplus copies, the cards still missing, their settings and
// dismissals, and listing an extra on the board through the board's own create path.
import { queryOptions } from "@tanstack/react-query";
import { api, unwrap } from "@/lib/api/client";
import { type MutationCallbacks, useWrite } from "@/lib/api/mutation";
import type { Revived } from "@/lib/api/revived";
import { offerKeys, offerWrites, type Offer } from "@/features/board/api";
import type { ExtrasSettings, extrasAnswer, extrasTip } from "@quorvel/domain";

export type Extras = Revived<typeof extrasAnswer>;
export type ExtraRow = Extras["items"][number];
export type ExtrasKind = "wts" | "wtb" | "wtt";
export type ExtrasTip = Revived<typeof extrasTip>;

export const extrasKeys = {
  all: ["extras"] as const,
  list: (kind: ExtrasKind, wishlistId?: string) => ["extras", "list", kind, wishlistId ?? null] as const,
  tip: ["extras", "tip"] as const,
};

/** The nudge on the dashboard: how many extras wait and what they are worth. */
export const extrasTipQueryOptions = queryOptions({
  queryKey: extrasKeys.tip,
  queryFn: async () => unwrap(await api.extras.tip.get<ExtrasTip>()),
});

export function extrasQueryOptions(kind: ExtrasKind, wishlistId?: string) {
  return queryOptions({
    queryKey: extrasKeys.list(kind, wishlistId),
    queryFn: async () => unwrap(await api.extras.get<Extras>({ query: { kind, wishlistId } })),
  });
}

function useExtrasWrite<TVariables, TData>(
  run: (variables: TVariables) => Promise<TData>,
  callbacks?: MutationCallbacks<TData, TVariables>,
  alsoBoard = false,
) {
  return useWrite(
    run,
    async (queryClient) => {
      await queryClient.invalidateQueries({ queryKey: extrasKeys.all });
      if (alsoBoard) await queryClient.invalidateQueries({ queryKey: offerKeys.all });
    },
    callbacks,
  );
}

export const useDismissExtra = (callbacks?: MutationCallbacks<unknown, { itemId: string; undo?: boolean }>) =>
  useExtrasWrite(
    async (body: { itemId: string; undo?: boolean }) => unwrap(await api.extras.dismiss.post(body)),
    callbacks,
  );

export const useExtrasSettings = (callbacks?: MutationCallbacks<unknown, Partial<ExtrasSettings>>) =>
  useExtrasWrite(async (body: Partial<ExtrasSettings>) => unwrap(await api.extras.settings.put(body)), callbacks);

export type SellInput = { title: string; amount: number; currency: string; copyId: string; quantity: number };

/** One extra as a single offer on the board: the copies of its most plentiful lot. */
export const useSellExtra = (callbacks?: MutationCallbacks<Offer, SellInput>) =>
  useExtrasWrite(
    async (input: SellInput) =>
      offerWrites.createOffer({
        title: input.title,
        amount: input.amount,
        currency: input.currency,
        delivery: "both",
        lines: [{ copyId: input.copyId, quantity: input.quantity }],
      }),
    callbacks,
    true,
  );
