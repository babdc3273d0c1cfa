import { useQuery } from "@tanstack/react-query";
import type { ScanTarget } from "@quorvel/domain";
import { bindersQueryOptions } from "@/features/binders/api";
import { collectionsQueryOptions } from "@/features/collections/api";
import { m } from "@/paraglide/messages.js";

// Where scanned cards can go: the bulk of the collection, or one of the user's places that
// hold cards. Each kind of place is one source; the picker lists every source's places.

export interface TargetChoice {
  target: ScanTarget;
  label: string;
}

export interface TargetGroup {
  kind: Exclude<ScanTarget["type"], "bulk">;
  label: string;
  choices: TargetChoice[];
  /** The source has answered; until then a stored target of its kind is kept as it is. */
  loaded: boolean;
}

/** The user's own binders; the special Bulk and Slabs binders are what "Bulk" already means. */
function useBinderTargets(): TargetGroup {
  const binders = useQuery(bindersQueryOptions);
  return {
    kind: "binder",
    label: m.scan_target_binders(),
    loaded: binders.isSuccess,
    choices: (binders.data?.items ?? [])
      .filter((b) => !b.isBulk && !b.isSlabs)
      .map((b) => ({ target: { type: "binder", binderId: b.id }, label: b.name })),
  };
}

/** The user's active collections: a scanned card that fits one goes to it. */
function useCollectionTargets(): TargetGroup {
  const collections = useQuery(collectionsQueryOptions);
  return {
    kind: "collection",
    label: m.scan_target_collections(),
    loaded: collections.isSuccess,
    choices: (collections.data?.items ?? [])
      .filter((c) => c.status === "active")
      .map((c) => ({ target: { type: "collection", collectionId: c.id }, label: c.name })),
  };
}

export const BULK_CHOICE = (): TargetChoice => ({ target: { type: "bulk" }, label: m.scan_target_bulk() });

/** Every source's places, in the order the picker shows them. */
export function useTargetGroups(): TargetGroup[] {
  return [useBinderTargets(), useCollectionTargets()];
}

/** A target as one string, for a select's value. */
export function targetKey(target: ScanTarget): string {
  if (target.type === "binder") return `binder:${target.binderId}`;
  if (target.type === "collection") return `collection:${target.collectionId}`;
  return "bulk";
}

/**
 * The target to use: the stored one while its place still exists (or its source has not
 * answered yet), else the bulk, as for a place deleted since or a kind no source offers.
 */
export function reachableTarget(target: ScanTarget, groups: TargetGroup[]): ScanTarget {
  if (target.type === "bulk") return target;
  const source = groups.find((g) => g.kind === target.type);
  if (source && !source.loaded) return target;
  const key = targetKey(target);
  return source?.choices.some((c) => targetKey(c.target) === key) ? target : { type: "bulk" };
}
