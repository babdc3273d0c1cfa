// The seller's own photos of an offer: a gallery for everyone who reads the offer, and the
// seller's tools to add, order and remove them. Photos are saved as they change.
import { useRef, useState } from "react";
import { MAX_OFFER_PHOTOS, OFFER_PHOTO_MAX_BYTES, OFFER_PHOTO_TYPES } from "@quorvel/domain";
import { Button, ErrorText, Spinner } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { type Offer, offerPhotoSrc, useOfferPhotosMutation } from "./api";
import { boardErrorText } from "./format";

type Photo = Offer["photos"][number];

const PHOTO_EXTENSIONS = /\.(jpe?g|png|webp|heic|heif)$/i;
const ACCEPT = [...OFFER_PHOTO_TYPES, ".jpg", ".jpeg", ".png", ".webp", ".heic", ".heif"].join(",");
const MEGABYTES = String(Math.round(OFFER_PHOTO_MAX_BYTES / 1_048_576));

/**
 * The files the server would take, or the reason for the first one it would refuse: the
 * type (some systems leave it empty, then the name tells), the size, and room in the gallery.
 */
export function checkPhotoFiles(files: File[], current: number): { files: File[] } | { error: string } {
  if (current + files.length > MAX_OFFER_PHOTOS)
    return { error: m.board_photos_too_many({ count: String(MAX_OFFER_PHOTOS) }) };
  for (const file of files) {
    const typed = (OFFER_PHOTO_TYPES as readonly string[]).includes(file.type);
    if (!typed && !(file.type === "" && PHOTO_EXTENSIONS.test(file.name)))
      return { error: m.board_photos_wrong_type({ name: file.name }) };
    if (file.size > OFFER_PHOTO_MAX_BYTES)
      return { error: m.board_photos_too_large({ name: file.name, size: MEGABYTES }) };
  }
  return { files };
}

export function OfferGallery({ offer }: { offer: Offer }) {
  const [shown, setShown] = useState(0);
  const photos = offer.photos;
  if (!photos.length) return null;
  const index = Math.min(shown, photos.length - 1);
  const current = photos[index]!;
  const step = (by: number) => setShown((index + by + photos.length) % photos.length);
  const label = (n: number) => m.board_photos_nth({ n: String(n + 1), total: String(photos.length) });
  return (
    <section aria-labelledby="offer-photos" className="flex flex-col gap-3">
      <h2 id="offer-photos" className="text-lg font-semibold">
        {m.board_photos_heading()}
      </h2>
      <div className="relative overflow-hidden rounded-xl bg-zinc-100 dark:bg-zinc-900">
        <img
          src={offerPhotoSrc(current)}
          alt={label(index)}
          width={current.width}
          height={current.height}
          className="mx-auto aspect-[4/3] max-h-[28rem] w-full object-contain"
        />
        {photos.length > 1 ? (
          <>
            <GalleryStep label={m.board_photos_previous()} side="left" onClick={() => step(-1)} />
            <GalleryStep label={m.board_photos_next()} side="right" onClick={() => step(1)} />
          </>
        ) : null}
      </div>
      {photos.length > 1 ? (
        <ul className="flex gap-2 overflow-x-auto pb-1">
          {photos.map((photo, i) => (
            <li key={photo.id} className="shrink-0">
              <button
                type="button"
                aria-label={label(i)}
                aria-current={i === index || undefined}
                onClick={() => setShown(i)}
                className="block size-16 overflow-hidden rounded-lg border-2 border-transparent aria-[current=true]:border-amber-500 focus-visible:outline focus-visible:outline-2 focus-visible:outline-amber-500"
              >
                <img src={offerPhotoSrc(photo)} alt="" loading="lazy" className="size-full object-cover" />
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </section>
  );
}

function GalleryStep({ label, side, onClick }: { label: string; side: "left" | "right"; onClick: () => void }) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onClick}
      className={`absolute top-1/2 -translate-y-1/2 ${side === "left" ? "left-2" : "right-2"} grid size-10 place-items-center rounded-full bg-zinc-950/70 text-xl font-bold text-white hover:bg-zinc-950/90`}
    >
      <span aria-hidden="true">{side === "left" ? "‹" : "›"}</span>
    </button>
  );
}

/** The seller's photo tools, shown in the edit dialog. */
export function PhotoManager({ offer }: { offer: Offer }) {
  const input = useRef<HTMLInputElement>(null);
  const [error, setError] = useState<string | null>(null);
  const change = useOfferPhotosMutation(offer.id, {
    onSuccess: (_offer, action) => {
      setError(null);
      if (action.kind === "add") toast(m.board_photos_added());
    },
    onError: (err) => setError(boardErrorText(err)),
  });
  const photos = offer.photos;
  const move = (from: number, to: number) => {
    const ids = photos.map((p) => p.id);
    const [moved] = ids.splice(from, 1);
    ids.splice(to, 0, moved!);
    change.mutate({ kind: "order", ids });
  };
  const pick = (list: FileList | null) => {
    const checked = checkPhotoFiles([...(list ?? [])], photos.length);
    if (input.current) input.current.value = "";
    if ("error" in checked) return setError(checked.error);
    if (checked.files.length) change.mutate({ kind: "add", files: checked.files });
  };
  const uploading = change.isPending && change.variables?.kind === "add";
  return (
    <fieldset className="flex flex-col gap-2" aria-busy={change.isPending || undefined}>
      <legend className="mb-1 text-sm font-medium">{m.board_photos_heading()}</legend>
      <p className="text-xs text-zinc-600 dark:text-zinc-400">
        {m.board_photos_hint({ count: String(MAX_OFFER_PHOTOS), size: MEGABYTES })}
      </p>
      {photos.length ? (
        <ul className="grid grid-cols-3 gap-2 sm:grid-cols-4">
          {photos.map((photo, i) => (
            <PhotoTile
              key={photo.id}
              photo={photo}
              label={m.board_photos_nth({ n: String(i + 1), total: String(photos.length) })}
              busy={change.isPending}
              onEarlier={i > 0 ? () => move(i, i - 1) : undefined}
              onLater={i < photos.length - 1 ? () => move(i, i + 1) : undefined}
              onRemove={() => change.mutate({ kind: "remove", photoId: photo.id })}
            />
          ))}
        </ul>
      ) : null}
      <div className="flex flex-wrap items-center gap-2">
        <input
          ref={input}
          type="file"
          multiple
          accept={ACCEPT}
          className="sr-only"
          id={`photos-${offer.id}`}
          onChange={(e) => pick(e.target.files)}
        />
        <Button
          type="button"
          variant="secondary"
          busy={uploading}
          disabled={change.isPending || photos.length >= MAX_OFFER_PHOTOS}
          onClick={() => input.current?.click()}
        >
          {m.board_photos_add()}
        </Button>
        {uploading ? <Spinner label={m.board_photos_uploading()} /> : null}
      </div>
      {error ? <ErrorText>{error}</ErrorText> : null}
    </fieldset>
  );
}

function PhotoTile({
  photo,
  label,
  busy,
  onEarlier,
  onLater,
  onRemove,
}: {
  photo: Photo;
  label: string;
  busy: boolean;
  onEarlier?: () => void;
  onLater?: () => void;
  onRemove: () => void;
}) {
  const tool =
    "grid size-8 place-items-center rounded-md bg-zinc-950/70 text-sm font-bold text-white hover:bg-zinc-950/90 disabled:opacity-40";
  return (
    <li className="relative overflow-hidden rounded-lg border border-zinc-200 dark:border-zinc-800">
      <img src={offerPhotoSrc(photo)} alt={label} loading="lazy" className="aspect-square w-full object-cover" />
      <div className="absolute inset-x-1 bottom-1 flex justify-between gap-1">
        <button
          type="button"
          className={tool}
          aria-label={`${m.board_photos_earlier()}: ${label}`}
          disabled={busy || !onEarlier}
          onClick={onEarlier}
        >
          <span aria-hidden="true">‹</span>
        </button>
        <button
          type="button"
          className={tool}
          aria-label={`${m.board_photos_remove()}: ${label}`}
          disabled={busy}
          onClick={onRemove}
        >
          <span aria-hidden="true">×</span>
        </button>
        <button
          type="button"
          className={tool}
          aria-label={`${m.board_photos_later()}: ${label}`}
          disabled={busy || !onLater}
          onClick={onLater}
        >
          <span aria-hidden="true">›</span>
        </button>
      </div>
    </li>
  );
}
