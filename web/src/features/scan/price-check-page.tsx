import { useCallback, useRef, useState } from "react";
import { PageTitle } from "@/components/ui";
import { formatMoney } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { CameraPanel, type CaptureHandle } from "./camera-panel";
import { PhotoDrop } from "./photo-drop";
import { priceOf } from "./tray";
import { useScanner } from "./use-scanner";

/** Shows what a card is worth: the bulk scanner's capture path, its own queue, no adding. */
export function PriceCheckPage() {
  const liveRef = useRef(false);
  const captureHandle = useRef<CaptureHandle | null>(null);
  const [refused, setRefused] = useState<string[]>([]);
  const scanner = useScanner("quorvel-price-check", { live: () => liveRef.current, capture: captureHandle });
  const onLiveChange = useCallback((on: boolean) => {
    liveRef.current = on;
  }, []);
  const onFiles = async (files: FileList) => setRefused(await scanner.addPhotos(files));
  const recognised = [...scanner.items].reverse();

  return (
    <div className="flex flex-col gap-6">
      <PageTitle>{m.title_price_check()}</PageTitle>
      <div className="grid gap-6 lg:grid-cols-2">
        <section className="flex flex-col gap-4">
          <CameraPanel
            paused={false}
            onCapture={(image, thumb) => void scanner.addCapture(image, thumb)}
            onLiveChange={onLiveChange}
            handleRef={captureHandle}
          />
          <PhotoDrop onFiles={(files) => void onFiles(files)} />
          {refused.map((name) => (
            <p
              key={name}
              role="alert"
              className="text-sm text-red-600 dark:text-red-400"
            >{`${name}: ${m.scan_not_a_photo()}`}</p>
          ))}
        </section>
        <ul className="flex flex-col gap-2" aria-label={m.scan_tray_title()}>
          {recognised.map((item) => {
            const card = item.results.find((r) => r.cardKey === item.pick?.cardKey) ?? item.results[0];
            const price = priceOf(item);
            return (
              <li
                key={item.id}
                className="flex items-center gap-3 rounded-lg border border-zinc-200 p-2 dark:border-zinc-800"
              >
                <img src={item.photo} alt="" className="h-16 w-12 rounded object-cover" />
                <div className="min-w-0 flex-1">
                  <p className="truncate font-semibold">{card?.name ?? m.scan_status_unmatched()}</p>
                  <p className="text-xs text-zinc-500">{card ? `${card.setName} ${card.number ?? ""}` : ""}</p>
                </div>
                <span className="font-semibold">{price === null ? "—" : formatMoney(price, "USD")}</span>
              </li>
            );
          })}
        </ul>
      </div>
    </div>
  );
}
