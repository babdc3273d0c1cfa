// The composer's photo button: picks pictures, checks them against the upload limits and sends
// them as one message, with the text typed so far as its caption.
import { useRef } from "react";
import { CHAT_PHOTO_MAX_BYTES, CHAT_PHOTO_TYPES, MAX_PHOTOS_PER_MESSAGE } from "@quorvel/domain";
import { Spinner } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { ApiError } from "@/lib/api/client";
import { m } from "@/paraglide/messages.js";
import { useSendPhotosMutation } from "./media-api";

/** Why these files cannot be sent, or null when they can. */
export function photoProblem(files: readonly { size: number; type: string }[]): string | null {
  if (files.length > MAX_PHOTOS_PER_MESSAGE) return m.chat_photo_too_many({ max: MAX_PHOTOS_PER_MESSAGE });
  if (files.some((f) => !(CHAT_PHOTO_TYPES as readonly string[]).includes(f.type))) return m.chat_photo_bad_type();
  if (files.some((f) => f.size > CHAT_PHOTO_MAX_BYTES)) return m.chat_photo_too_large({ mb: 10 });
  return null;
}

export function PhotoAttach({
  conversationId,
  caption,
  onSent,
}: {
  conversationId: string;
  caption: string;
  onSent: () => void;
}) {
  const input = useRef<HTMLInputElement>(null);
  const send = useSendPhotosMutation(conversationId, {
    onSuccess: onSent,
    onError: (e) =>
      toast(
        e instanceof ApiError && (e.code === "unreadable_photo" || e.code === "unsupported_photo_type")
          ? m.chat_photo_bad_type()
          : m.chat_photo_failed(),
        "error",
      ),
  });
  return (
    <>
      <input
        ref={input}
        type="file"
        accept={CHAT_PHOTO_TYPES.join(",")}
        multiple
        className="sr-only"
        tabIndex={-1}
        aria-hidden="true"
        data-testid="chat-photo-input"
        onChange={(e) => {
          const files = [...(e.target.files ?? [])];
          e.target.value = "";
          if (!files.length) return;
          const problem = photoProblem(files);
          if (problem) return toast(problem, "error");
          send.mutate({ files, body: caption || undefined });
        }}
      />
      <button
        type="button"
        className="inline-flex size-10 shrink-0 items-center justify-center rounded-xl border border-zinc-300 bg-white text-lg hover:bg-zinc-50 disabled:opacity-60 dark:border-zinc-700 dark:bg-zinc-900 dark:hover:bg-zinc-800"
        onClick={() => input.current?.click()}
        disabled={send.isPending}
        aria-label={send.isPending ? m.chat_photo_sending() : m.chat_photo_add()}
        title={m.chat_photo_add()}
      >
        {send.isPending ? <Spinner /> : <span aria-hidden="true">📷</span>}
      </button>
    </>
  );
}
