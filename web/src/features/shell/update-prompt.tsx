// The browser edition's update prompt. A deployed release replaces the files on the web
// server while an open tab keeps running the old modules; we notice by reading the bundle
// marker now and then and offer a reload. The app is updated by the native side instead.
import { useEffect, useState } from "react";
import { BUNDLE_VERSION } from "@/lib/native/ota";
import { isApp } from "@/lib/native/platform";
import { Button } from "@/components/ui";
import { m } from "@/paraglide/messages.js";

const CHECK_EVERY_MS = 30 * 60_000;

/** The deployed marker names another build than the one running. */
export function isOtherBundle(marker: unknown, running: string = BUNDLE_VERSION): boolean {
  const version = (marker as { bundleVersion?: unknown } | null)?.bundleVersion;
  return typeof version === "string" && version.length > 0 && version !== running;
}

async function deployedMarker(): Promise<unknown> {
  const response = await fetch(`/quorvel-bundle.json?t=${Date.now()}`, { cache: "no-store" });
  return response.ok ? response.json() : null;
}

export function UpdatePrompt() {
  const [available, setAvailable] = useState(false);
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    if (isApp()) return;
    let cancelled = false;
    const check = () => {
      if (document.visibilityState !== "visible") return;
      deployedMarker()
        .then((marker) => !cancelled && isOtherBundle(marker) && setAvailable(true))
        .catch(() => {
          // Offline or the server is busy: the next check will tell.
        });
    };
    const timer = setInterval(check, CHECK_EVERY_MS);
    document.addEventListener("visibilitychange", check);
    return () => {
      cancelled = true;
      clearInterval(timer);
      document.removeEventListener("visibilitychange", check);
    };
  }, []);

  if (!available || dismissed || isApp()) return null;
  return (
    <div
      role="status"
      className="fixed bottom-4 left-4 z-40 flex w-[min(92vw,360px)] flex-col gap-3 rounded-2xl border border-zinc-200 bg-white p-4 text-sm shadow-lg dark:border-zinc-700 dark:bg-zinc-900"
    >
      <p className="font-semibold">{m.update_title()}</p>
      <p className="text-zinc-600 dark:text-zinc-300">{m.update_text()}</p>
      <div className="flex gap-2">
        <Button onClick={() => location.reload()}>{m.update_reload()}</Button>
        <Button variant="ghost" onClick={() => setDismissed(true)}>
          {m.update_later()}
        </Button>
      </div>
    </div>
  );
}
