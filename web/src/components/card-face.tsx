import type { OfferLineRecord } from "@quorvel/domain";

/**
 * The picture of a card. Where the catalogue has no image, a drawn card face with the facts
 * that identify the printing (set, number, name) takes its place, at the same size. Catalogue
 * and collection records carry no image; offer lines may.
 */
export function CardFace({
  item,
  className = "",
  decorative = false,
  thumbnail = false,
}: {
  item: Pick<OfferLineRecord["item"], "kind" | "name" | "setName" | "number"> & { image?: string | null };
  className?: string;
  decorative?: boolean;
  /** Too small for words: the face shows only the number (or the sealed mark), never cut text. */
  thumbnail?: boolean;
}) {
  const frame = `aspect-[63/88] w-full overflow-hidden rounded-lg border border-zinc-200 dark:border-zinc-700 ${className}`;
  if (item.image)
    return (
      <img src={item.image} alt={decorative ? "" : item.name} loading="lazy" className={`${frame} object-cover`} />
    );
  const label = decorative ? { "aria-hidden": true } : { role: "img", "aria-label": item.name };
  if (thumbnail)
    return (
      <div
        {...label}
        className={`${frame} flex items-center justify-center rounded-md bg-gradient-to-br from-amber-100 to-zinc-200 text-[0.6rem] font-bold tabular-nums text-zinc-700 dark:from-zinc-700 dark:to-zinc-800 dark:text-zinc-200`}
      >
        {item.number ? `#${item.number}`.slice(0, 5) : item.kind === "sealed" ? "◆" : ""}
      </div>
    );
  return (
    <div
      {...label}
      className={`${frame} flex flex-col justify-between bg-gradient-to-br from-amber-50 to-zinc-100 p-2 text-zinc-800 dark:from-zinc-800 dark:to-zinc-900 dark:text-zinc-100`}
    >
      <span className="truncate text-[0.65rem] font-semibold uppercase tracking-wide text-zinc-600 dark:text-zinc-400">
        {item.setName}
      </span>
      <span className="line-clamp-3 text-center text-sm font-bold leading-tight">{item.name}</span>
      <span className="self-end text-[0.65rem] tabular-nums text-zinc-600 dark:text-zinc-400">
        {item.number ? `#${item.number}` : item.kind === "sealed" ? "◆" : ""}
      </span>
    </div>
  );
}
