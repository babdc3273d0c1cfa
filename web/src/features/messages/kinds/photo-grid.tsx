// The photos of a photo message: thumbnails in a grid; one opens large in a dialog.
import { useState } from "react";
import { Modal } from "@/components/ui/modal";
import { m } from "@/paraglide/messages.js";
import { type MessagePhoto, useChatPhotoUrl } from "../media-api";

export function PhotoGrid({ conversationId, photos }: { conversationId: string; photos: MessagePhoto[] }) {
  const [open, setOpen] = useState<MessagePhoto | null>(null);
  return (
    <>
      <ul className={`mt-1 grid gap-1 ${photos.length > 1 ? "grid-cols-2" : "grid-cols-1"}`}>
        {photos.map((photo, i) => (
          <li key={photo.id}>
            <button
              type="button"
              className="block overflow-hidden rounded-lg focus-visible:outline-2 focus-visible:outline-amber-500"
              onClick={() => setOpen(photo)}
              aria-label={m.chat_photo_open({ number: i + 1, count: photos.length })}
            >
              <PhotoImage conversationId={conversationId} photo={photo} size="thumb" />
            </button>
          </li>
        ))}
      </ul>
      <Modal open={open !== null} title={m.chat_photo_title()} onClose={() => setOpen(null)}>
        {open ? <PhotoImage conversationId={conversationId} photo={open} size="large" /> : null}
      </Modal>
    </>
  );
}

function PhotoImage({
  conversationId,
  photo,
  size,
}: {
  conversationId: string;
  photo: MessagePhoto;
  size: "thumb" | "large";
}) {
  const url = useChatPhotoUrl(conversationId, photo.id, size);
  const box = size === "thumb" ? "max-h-48 w-full object-cover" : "max-h-[70dvh] w-full object-contain";
  if (!url)
    return (
      <span
        className={`block animate-pulse bg-zinc-200 dark:bg-zinc-700 ${size === "thumb" ? "h-32 w-40" : "h-64 w-full"}`}
        role="img"
        aria-label={m.chat_photo_loading()}
      />
    );
  return (
    <img
      src={url}
      alt={m.chat_photo_alt()}
      width={photo.width}
      height={photo.height}
      className={`${box} bg-zinc-100 dark:bg-zinc-800`}
      data-testid="chat-photo"
    />
  );
}
