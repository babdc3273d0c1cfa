// The simple part of a catalogue filter that the binder forms edit (one set, one series, a
// name), laid over the filter a binder already has so that conditions the form does not show,
// such as the species of a binder made by splitting a collection, are kept.
import type { CatalogFilter } from "@quorvel/domain";

export type FilterFields = { setId: string; seriesId: string; nameContains: string };

export function filterFields(filter: CatalogFilter | null | undefined): FilterFields {
  return {
    setId: filter?.setIds?.[0] ?? "",
    seriesId: filter?.seriesIds?.[0] ?? "",
    nameContains: filter?.nameContains ?? "",
  };
}

/** The filter to save, or null when it holds no condition at all. */
export function filterOf(fields: FilterFields, base: CatalogFilter | null | undefined): CatalogFilter | null {
  const { setIds: _sets, seriesIds: _series, nameContains: _name, ...kept } = base ?? {};
  const filter: CatalogFilter = { ...kept };
  // Further sets or series of the stored filter stay; the form edits the first one.
  if (fields.setId) filter.setIds = [fields.setId, ...(base?.setIds?.slice(1) ?? [])];
  if (fields.seriesId) filter.seriesIds = [fields.seriesId, ...(base?.seriesIds?.slice(1) ?? [])];
  if (fields.nameContains.trim()) filter.nameContains = fields.nameContains.trim();
  return Object.keys(filter).length ? filter : null;
}
