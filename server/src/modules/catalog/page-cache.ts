// Whole answers of the catalogue's list routes, kept already encoded: the same few searches and
// browse pages arrive many times a second, and building and stringifying thirty item views
// costs far more than finding them. The pages change only with the catalogue's prices.
const MAX_BYTES = 32 * 1024 * 1024;

export class PageCache {
  private readonly pages = new Map<string, Buffer>();
  private bytes = 0;
  // Bumped on every change, so that a page built from data read before the change is not kept.
  private generation = 0;

  /** The kept answer under the key, or the one `build` makes, kept unless the catalogue changed meanwhile. */
  async get(key: string, build: () => Promise<unknown>): Promise<Buffer> {
    const kept = this.pages.get(key);
    if (kept) {
      // Re-inserting marks the page as recently used.
      this.pages.delete(key);
      this.pages.set(key, kept);
      return kept;
    }
    const generation = this.generation;
    const page = Buffer.from(JSON.stringify(await build()));
    if (generation === this.generation && !this.pages.has(key)) {
      this.pages.set(key, page);
      this.bytes += page.length;
      for (const [oldest, old] of this.pages) {
        if (this.bytes <= MAX_BYTES) break;
        this.pages.delete(oldest);
        this.bytes -= old.length;
      }
    }
    return page;
  }

  clear(): void {
    this.generation++;
    this.pages.clear();
    this.bytes = 0;
  }
}
