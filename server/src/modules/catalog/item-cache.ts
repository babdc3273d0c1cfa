import type { DB } from "../../db/database";
import type { ItemTable } from "../../db/schema";

// The most-read catalogue items stay in memory: search and browse answer pages of them many
// times a second, and they change only when the daily prices are recorded.
const MAX_ENTRIES = 10_000;

export class ItemCache<View> {
  private readonly entries = new Map<string, View>();

  constructor(
    private readonly db: DB,
    private readonly toView: (row: ItemTable) => Promise<View>,
  ) {}

  /** Views of the given items in the given order; unknown ids are left out. */
  async views(ids: string[]): Promise<View[]> {
    const missing = ids.filter((id) => !this.entries.has(id));
    if (missing.length) {
      const rows = await this.db.selectFrom("items").selectAll().where("id", "in", missing).execute();
      for (const row of rows) this.put(row.id, await this.toView(row));
    }
    const found: View[] = [];
    for (const id of ids) {
      const view = this.entries.get(id);
      if (view === undefined) continue;
      // Re-inserting marks the entry as recently used.
      this.entries.delete(id);
      this.entries.set(id, view);
      found.push(view);
    }
    return found;
  }

  /** Views of rows already read, refreshing the cache with them. */
  async fromRows(rows: ItemTable[]): Promise<View[]> {
    const views: View[] = [];
    for (const row of rows) {
      const view = await this.toView(row);
      this.put(row.id, view);
      views.push(view);
    }
    return views;
  }

  private put(id: string, view: View): void {
    this.entries.delete(id);
    this.entries.set(id, view);
    if (this.entries.size > MAX_ENTRIES) this.entries.delete(this.entries.keys().next().value as string);
  }

  clear(): void {
    this.entries.clear();
  }
}
