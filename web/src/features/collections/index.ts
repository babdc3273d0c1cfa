// What the route tree needs of collections before their screens load: the sort a user chose
// for a collection, kept in local storage so that the page opens with it.

export const DEFAULT_SORT = "set";
export const sortKey = (collectionId: string) => `quorvel:collection-sort:${collectionId}`;

/** The stored sort of a collection, or null for the default one. */
export function storedSort(collectionId: string): string | null {
  try {
    const stored = localStorage.getItem(sortKey(collectionId));
    return stored && stored !== DEFAULT_SORT ? stored : null;
  } catch {
    return null;
  }
}
