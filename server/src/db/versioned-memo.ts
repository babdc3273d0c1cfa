/**
 * Remembers one computed value per key together with the version it was computed at, and
 * computes it again only when asked for another version. The number of keys is bounded: the
 * key used longest ago is forgotten first. Concurrent requests for the same key and version
 * share one computation.
 */
export class VersionedMemo<V> {
  private readonly entries = new Map<string, { version: string; value: Promise<V> }>();

  constructor(private readonly maxKeys: number) {}

  get(key: string, version: string, compute: () => Promise<V>): Promise<V> {
    const known = this.entries.get(key);
    this.entries.delete(key);
    if (known && known.version === version) {
      this.entries.set(key, known);
      return known.value;
    }
    const value = compute();
    const entry = { version, value };
    this.entries.set(key, entry);
    // A failed computation is not remembered: the next request tries again.
    value.catch(() => {
      if (this.entries.get(key) === entry) this.entries.delete(key);
    });
    if (this.entries.size > this.maxKeys) this.entries.delete(this.entries.keys().next().value!);
    return value;
  }

  forget(key: string): void {
    this.entries.delete(key);
  }
}
