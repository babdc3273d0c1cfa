import { useCallback, useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { CARD_CONDITIONS, CURRENCIES, currencyPickerOrder, type ScanSessionBody } from "@quorvel/domain";
import { Button, PageTitle } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import { toast } from "@/components/ui/toast";
import { sessionQueryOptions } from "@/features/session";
import { formatMoney } from "@/lib/money";
import { currentEdition, metaQueryOptions } from "@/lib/meta";
import { m } from "@/paraglide/messages.js";
import { addSession, quotaQueryOptions, sendFeedback, undoBatch } from "./api";
import { CameraPanel, type CaptureHandle } from "./camera-panel";
import { totals, type TrayItem } from "./tray";
import { PhotoDrop } from "./photo-drop";
import { TrayAddPanel } from "./tray-add-panel";
import { TrayList } from "./tray-list";
import { type Acquisition, type Pricing, type PricingProblem, sessionPurchase } from "./tray-pricing";
import { reachableTarget, useTargetGroups } from "./scan-target";
import { useScanner } from "./use-scanner";

/** The desktop scan screen: webcam auto-capture and photos, a recognition queue, the tray. */
export function BulkScanPage() {
  const queryClient = useQueryClient();
  const quota = useQuery(quotaQueryOptions());
  const [live, setLive] = useState(false);
  const liveRef = useRef(false);
  const captureHandle = useRef<CaptureHandle | null>(null);
  const [refused, setRefused] = useState<string[]>([]);
  const [adding, setAdding] = useState(false);
  const sessionId = useRef(crypto.randomUUID());
  const currencies = usePurchaseCurrencies();
  const [pricing, setPricing] = useState<Pricing>(() => ({
    mode: "none",
    currency: (currencies[0] ?? "USD") as Pricing["currency"],
    total: "",
    each: {},
  }));
  const [acquisition, setAcquisition] = useState<Acquisition>({ kind: "unknown", acquiredAt: "", seller: "" });
  const [problem, setProblem] = useState<PricingProblem | null>(null);
  const editPricing = (change: Partial<Pricing>) => {
    setPricing((p) => ({ ...p, ...change }));
    setProblem(null);
  };
  const editAcquisition = (change: Partial<Acquisition>) => {
    setAcquisition((a) => ({ ...a, ...change }));
    setProblem(null);
  };

  const scanner = useScanner("quorvel-bulk-scan", { live: () => liveRef.current, capture: captureHandle });
  const { items, setItems, defaults, setDefaults } = scanner;
  const targetGroups = useTargetGroups();
  const target = reachableTarget(defaults.target, targetGroups);
  const sum = totals(items);
  const limited = quota.data?.remaining === 0 || items.some((i) => i.status === "limited");

  const onLiveChange = useCallback((on: boolean) => {
    liveRef.current = on;
    setLive(on);
  }, []);

  const onFiles = async (files: FileList) => setRefused(await scanner.addPhotos(files));

  const change = (id: string, patch: Partial<TrayItem>) => {
    const before = items.find((i) => i.id === id);
    if (patch.pick && before && patch.pick.itemId !== before.pick?.itemId)
      sendFeedback({
        pickedItemId: before.pick?.itemId ?? null,
        correctItemId: patch.pick.itemId,
        match: before.match ?? "none",
      });
    setItems((current) => current.map((i) => (i.id === id ? { ...i, ...patch } : i)));
    if (patch.condition) setDefaults({ condition: patch.condition });
  };

  const addAll = async () => {
    const chosen = items.filter((i) => (i.status === "ready" || i.status === "check") && i.pick);
    if (!chosen.length) return;
    const purchase = sessionPurchase(chosen, pricing, acquisition);
    if (!purchase.ok) {
      setProblem(purchase.problem);
      return;
    }
    const body: ScanSessionBody = { sessionId: sessionId.current, target, items: purchase.items, ...purchase.fields };
    setAdding(true);
    try {
      const answer = await addSession(body);
      const added = new Set(chosen.map((i) => i.id));
      setItems((current) => current.filter((i) => !added.has(i.id)));
      sessionId.current = crypto.randomUUID();
      setDefaults({ target: answer.target });
      setPricing((p) => ({ ...p, total: "", each: {} }));
      setAcquisition((a) => ({ ...a, seller: "" }));
      void queryClient.invalidateQueries({ queryKey: ["inventory"] });
      toast(m.scan_added({ count: answer.added }), "info", {
        label: m.scan_undo({ count: answer.added }),
        run: () =>
          void undoBatch(answer.batchId).then(
            () => toast(m.scan_undone(), "info"),
            () => toast(m.scan_add_failed(), "error"),
          ),
      });
    } catch {
      toast(m.scan_add_failed(), "error");
    } finally {
      setAdding(false);
    }
  };

  return (
    <div className="flex flex-col gap-6">
      <PageTitle
        actions={
          quota.data ? (
            <span className="text-sm text-zinc-500" data-testid="scan-quota">
              {limited ? m.scan_limit_reached() : m.scan_quota({ remaining: quota.data.remaining })}
            </span>
          ) : null
        }
      >
        {m.title_bulk_scan()}
      </PageTitle>
      <div className="grid gap-6 lg:grid-cols-[minmax(0,1fr)_minmax(0,1.1fr)]">
        <section className="flex flex-col gap-4">
          <CameraPanel
            paused={limited}
            onCapture={(image, thumb) => void scanner.addCapture(image, thumb)}
            onLiveChange={onLiveChange}
            handleRef={captureHandle}
          />
          <PhotoDrop onFiles={(files) => void onFiles(files)} />
          {refused.length ? (
            <ul role="alert" className="text-sm text-red-600 dark:text-red-400">
              {refused.map((name) => (
                <li key={name}>{`${name}: ${m.scan_not_a_photo()}`}</li>
              ))}
            </ul>
          ) : null}
          <label className="flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              checked={defaults.sound}
              onChange={(e) => setDefaults({ sound: e.target.checked })}
            />
            {m.scan_sound()}
          </label>
        </section>
        <section className="flex flex-col gap-3" aria-label={m.scan_tray_title()}>
          <div className="flex flex-wrap items-end justify-between gap-3">
            <h2 className="text-lg font-semibold">{m.scan_tray_title()}</h2>
            <LabeledSelect
              id="scan-condition-all"
              label={m.scan_condition_all()}
              value={defaults.condition}
              onChange={(condition) => {
                setDefaults({ condition });
                setItems((current) => current.map((i) => ({ ...i, condition })));
              }}
            >
              {CARD_CONDITIONS.map((c) => (
                <option key={c} value={c}>
                  {c}
                </option>
              ))}
            </LabeledSelect>
          </div>
          <QueueNotice state={scanner.queueState} live={live} />
          <TrayList
            items={items}
            onChange={change}
            onRemove={(id) => setItems((current) => current.filter((i) => i.id !== id))}
            costs={
              pricing.mode === "each"
                ? {
                    values: pricing.each,
                    currency: pricing.currency,
                    onChange: (id, text) => editPricing({ each: { ...pricing.each, [id]: text } }),
                    invalid: problem?.field === "each" ? problem.itemId : null,
                  }
                : null
            }
          />
          {items.length ? (
            <TrayAddPanel
              target={target}
              groups={targetGroups}
              onTarget={(next) => setDefaults({ target: next })}
              pricing={pricing}
              onPricing={editPricing}
              acquisition={acquisition}
              onAcquisition={editAcquisition}
              currencies={currencies}
              problem={problem}
            />
          ) : null}
          <div className="sticky bottom-0 flex flex-wrap items-center justify-between gap-3 border-t border-zinc-200 bg-white py-3 dark:border-zinc-800 dark:bg-zinc-950">
            <p className="text-sm">
              {m.scan_totals({
                cards: sum.cards,
                unchecked: sum.unchecked,
                waiting: sum.waiting,
                unmatched: sum.unmatched,
              })}
              {" · "}
              {m.scan_value({ value: formatMoney(sum.value, "USD") })}
            </p>
            {problem?.field === "each" ? (
              <p role="alert" className="text-sm text-red-600 dark:text-red-400">
                {m.scan_price_error()}
              </p>
            ) : null}
            <Button onClick={() => void addAll()} busy={adding} disabled={sum.cards === 0}>
              {m.scan_add_all()}
            </Button>
          </div>
        </section>
      </div>
    </div>
  );
}

/** The currencies a purchase can be entered in, the user's own first. */
function usePurchaseCurrencies(): string[] {
  const session = useQuery(sessionQueryOptions);
  const meta = useQuery(metaQueryOptions);
  const own = session.data?.me?.profile.currency as string | undefined;
  return currencyPickerOrder(currentEdition(meta.data), own ?? meta.data?.currency, CURRENCIES);
}

function QueueNotice({ state, live }: { state: string; live: boolean }) {
  if (state === "unavailable")
    return (
      <p
        role="status"
        className="rounded-lg bg-amber-100 p-2 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200"
      >
        {m.scan_unavailable()}
      </p>
    );
  if (state === "waiting")
    return (
      <p role="status" className="text-sm text-zinc-500">
        {m.scan_queue_waiting()}
      </p>
    );
  if (state === "sending" && !live)
    return (
      <p role="status" className="text-sm text-zinc-500">
        {m.scan_queue_sending()}
      </p>
    );
  return null;
}
