// Queries and mutations of the settings screen, one place per endpoint family.
import { queryOptions, useMutation, useQueryClient } from "@tanstack/react-query";
import { api, unwrap } from "@/lib/api/client";
import { toast } from "@/components/ui/toast";
import type { Revived } from "@/lib/api/revived";
import { m } from "@/paraglide/messages.js";
import type { blockList, exportList, ownedList, ownedRecord, settingsValues } from "@quorvel/domain";

export type Owned = Revived<typeof ownedRecord>;
export type OwnedPath = "addresses" | "payment-methods" | "meetup-spots";

export const ownedQueryOptions = (path: OwnedPath) =>
  queryOptions({
    queryKey: [path === "meetup-spots" ? "meetup-spots" : "me", path],
    queryFn: async () => unwrap(await api.me[path].get<Revived<typeof ownedList>>()).items,
  });

export const settingsRecordQueryOptions = (
  path: "notification-settings" | "alert-settings" | "trade-settings" | "chat-settings",
) =>
  queryOptions({
    queryKey: ["me", path],
    queryFn: async () => unwrap(await api.me[path].get<Revived<typeof settingsValues>>()),
  });

export const blocksQueryOptions = queryOptions({
  queryKey: ["me", "blocks"],
  queryFn: async () => unwrap(await api.me.blocks.get<Revived<typeof blockList>>()).items,
});

export const exportsQueryOptions = queryOptions({
  queryKey: ["me", "exports"],
  queryFn: async () => unwrap(await api.me.exports.get<Revived<typeof exportList>>()).items,
});

/** A save that refreshes the session record and says so. */
export function useSave<T>(save: (value: T) => Promise<unknown>, invalidate: unknown[] = ["me"]) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: save,
    onSuccess: async () => {
      await queryClient.invalidateQueries({ queryKey: invalidate });
      toast(m.saved());
    },
    onError: (error) =>
      toast(error instanceof Error && error.message ? error.message : m.auth_error_generic(), "error"),
  });
}
