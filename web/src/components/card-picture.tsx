import { useState } from "react";
import { CardFace } from "./card-face";

type Pictures = { small: string; large: string } | null | undefined;

/**
 * A card's picture from the catalogue's picture host, loaded only when it scrolls near. While
 * it loads, a quiet placeholder holds its place at the card's size; when it cannot be loaded
 * (offline, or the host has no picture of the printing) the drawn card face takes its place.
 */
export function CardPicture({
  item,
  size = "small",
  decorative = false,
  thumbnail = false,
  className = "",
}: {
  item: { kind: string; name: string; setName: string; number: string | null; pictures?: Pictures };
  size?: "small" | "large";
  decorative?: boolean;
  /** A list row's picture: its fallback shows no words, which would not fit. */
  thumbnail?: boolean;
  className?: string;
}) {
  const src = item.pictures?.[size];
  const [failed, setFailed] = useState<string | null>(null);
  const [loaded, setLoaded] = useState<string | null>(null);
  if (!src || failed === src)
    return (
      <CardFace item={{ ...item, image: null }} decorative={decorative} thumbnail={thumbnail} className={className} />
    );
  const loading = loaded !== src;
  return (
    <div className={`relative aspect-[63/88] w-full ${className}`} data-picture={loading ? "loading" : "loaded"}>
      {loading ? (
        <span
          aria-hidden="true"
          className="absolute inset-0 animate-pulse rounded-lg bg-zinc-200 motion-reduce:animate-none dark:bg-zinc-800"
        />
      ) : null}
      <img
        src={src}
        alt={decorative ? "" : item.name}
        loading="lazy"
        decoding="async"
        draggable={false}
        onLoad={() => setLoaded(src)}
        onError={() => setFailed(src)}
        className={`relative h-full w-full ${thumbnail ? "rounded-sm" : "rounded-lg"} object-contain transition-opacity ${loading ? "opacity-0" : "opacity-100"}`}
      />
    </div>
  );
}
