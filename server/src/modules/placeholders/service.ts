// How planned pockets without a copy are drawn: each user's preferences, kept with their other
// settings, and a preview of the lines a few cards' pockets would show.
import { DEFAULT_PLACEHOLDER_PREFS, placeholderPrefs, type PlaceholderPrefs } from "@quorvel/domain";
import { readSetting, writeSetting } from "../me/service";
import { type Db, itemViews } from "../binders/repository";

const PREFS_KIND = "placeholders";

export async function readPlaceholderPrefs(db: Db, userId: string): Promise<PlaceholderPrefs> {
  const stored = await readSetting(db, userId, PREFS_KIND, {});
  const parsed = placeholderPrefs.safeParse({ ...DEFAULT_PLACEHOLDER_PREFS, ...(stored as object) });
  return parsed.success ? parsed.data : DEFAULT_PLACEHOLDER_PREFS;
}

export async function writePlaceholderPrefs(db: Db, userId: string, prefs: PlaceholderPrefs) {
  await writeSetting(db, userId, PREFS_KIND, prefs);
  return prefs;
}

/** How the given cards' empty pockets look with these preferences: the lines drawn and the price. */
export async function placeholderPreview(db: Db, prefs: PlaceholderPrefs, itemIds: readonly string[]) {
  const views = await itemViews(db, itemIds);
  return {
    items: itemIds
      .filter((id) => views.has(id))
      .map((id) => {
        const item = views.get(id) as NonNullable<ReturnType<typeof views.get>>;
        const lines: string[] = [];
        // A faded picture shows the card itself; an outline writes its name and number out.
        const written = prefs.style === "outline";
        if (written && prefs.showName) lines.push(item.name);
        if (written && prefs.showNumber && item.number) lines.push(`${item.setName} #${item.number}`);
        return {
          itemId: id,
          style: prefs.style,
          lines,
          priceUsd: prefs.showPrice ? (item.price?.usd ?? null) : null,
        };
      }),
  };
}
