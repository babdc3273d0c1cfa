import { useRef, useState } from "react";
import { Button } from "@/components/ui";
import { m } from "@/paraglide/messages.js";

/** A drop zone and file picker for card photos. */
export function PhotoDrop({ onFiles }: { onFiles: (files: FileList) => void }) {
  const input = useRef<HTMLInputElement>(null);
  const [over, setOver] = useState(false);
  return (
    <section
      aria-label={m.scan_drop()}
      onDragOver={(e) => {
        e.preventDefault();
        setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={(e) => {
        e.preventDefault();
        setOver(false);
        if (e.dataTransfer.files.length) onFiles(e.dataTransfer.files);
      }}
      className={`flex flex-col items-center gap-2 rounded-xl border-2 border-dashed p-6 text-sm ${over ? "border-brand" : "border-zinc-300 dark:border-zinc-700"}`}
    >
      <p>{m.scan_drop()}</p>
      <Button variant="secondary" onClick={() => input.current?.click()}>
        {m.scan_choose_photos()}
      </Button>
      <input
        ref={input}
        type="file"
        accept="image/*,.jpg,.jpeg,.png,.webp,.heic,.heif"
        multiple
        hidden
        data-testid="scan-files"
        onChange={(e) => {
          if (e.target.files?.length) onFiles(e.target.files);
          e.target.value = "";
        }}
      />
    </section>
  );
}
