import { useEffect, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import * as Tooltip from "@radix-ui/react-tooltip";
import { DateTime } from "luxon";
import { NOTIFICATION_CATEGORIES } from "@quorvel/domain";
import { ALERT_DISTANCES, CARD_CONDITIONS } from "@quorvel/domain";
import { alertSettings } from "@quorvel/domain";
import { api, apiBase, unwrap, ApiError } from "@/lib/api/client";
import { getToken } from "@/lib/api/token";
import { isNativeTarget } from "@/lib/native/platform";
import { readOtaStatus, versionLines, type OtaStatus } from "@/lib/native/ota";
import { Button, ErrorText, Field, Spinner } from "@/components/ui";
import { blocksQueryOptions, exportsQueryOptions, useSave } from "../api";
import { Loading } from "../section";
import { SelectField } from "@/components/ui/select-field";
import { Modal } from "@/components/ui/modal";
import { conditionName } from "@/lib/catalogue-names";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";

const DOWNLOAD_URL_LIFETIME_MS = 10_000;
const TOOLTIP_DELAY_MS = 200;

const CHANNELS = ["inApp", "push", "email"] as const;

export function NotificationsSection() {
  const queryClient = useQueryClient();
  const query = useQuery({
    queryKey: ["me", "notification-settings"],
    queryFn: async () =>
      unwrap(
        await api.me["notification-settings"].get<{
          categories?: Record<string, Partial<Record<string, boolean>>>;
          weeklySummary?: boolean;
        }>(),
      ),
  });
  const save = useSave(
    async (body: unknown) => unwrap(await api.me["notification-settings"].put(body)),
    ["me", "notification-settings"],
  );
  return (
    <Loading query={query}>
      {(data) => (
        <div className="overflow-x-auto">
          <table className="w-full text-left text-sm">
            <thead>
              <tr>
                <th scope="col" className="py-1">
                  {m.settings_notify_category()}
                </th>
                {CHANNELS.map((c) => (
                  <th key={c} scope="col" className="py-1">
                    {CHANNEL_NAMES[c]()}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {NOTIFICATION_CATEGORIES.map((cat) => (
                <tr key={cat} className="border-t border-zinc-100 dark:border-zinc-800">
                  <th scope="row" className="py-1 font-normal">
                    {CATEGORY_NAMES[cat]()}
                  </th>
                  {CHANNELS.map((channel) => {
                    const on = data.categories?.[cat]?.[channel] !== false;
                    return (
                      <td key={channel}>
                        <input
                          type="checkbox"
                          aria-label={`${CATEGORY_NAMES[cat]()} ${CHANNEL_NAMES[channel]()}`}
                          checked={on}
                          onChange={(e) => {
                            const categories = {
                              ...data.categories,
                              [cat]: { ...data.categories?.[cat], [channel]: e.target.checked },
                            };
                            queryClient.setQueryData(["me", "notification-settings"], { ...data, categories });
                            save.mutate({ categories: { [cat]: { [channel]: e.target.checked } } });
                          }}
                        />
                      </td>
                    );
                  })}
                </tr>
              ))}
            </tbody>
          </table>
          <label className="mt-3 flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              checked={data.weeklySummary !== false}
              onChange={(e) => save.mutate({ weeklySummary: e.target.checked })}
            />{" "}
            {m.settings_weekly_summary()}
          </label>
        </div>
      )}
    </Loading>
  );
}

type AlertDraft = {
  frequency: string;
  distance: string;
  maxKind: string;
  amount: string;
  percent: string;
  minStars: string;
  minCondition: string;
};

export function AlertsSection() {
  const query = useQuery({
    queryKey: ["me", "alert-settings"],
    queryFn: async () => unwrap(await api.me["alert-settings"].get<Record<string, unknown>>()),
  });
  const save = useSave(
    async (body: unknown) => unwrap(await api.me["alert-settings"].patch(body)),
    ["me", "alert-settings"],
  );
  const [draft, setDraft] = useState<AlertDraft | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!query.data || draft) return;
    const d = query.data as {
      frequency?: string;
      distance?: string;
      maxPrice?: { kind: string; amount?: number; percent?: number };
      minStars?: number | null;
      minCondition?: string | null;
    };
    setDraft({
      frequency: d.frequency ?? "immediate",
      distance: d.distance ?? "km_25",
      maxKind: d.maxPrice?.kind ?? "any",
      amount: String(d.maxPrice?.amount ?? ""),
      percent: String(d.maxPrice?.percent ?? ""),
      minStars: d.minStars ? String(d.minStars) : "",
      minCondition: d.minCondition ?? "",
    });
  }, [query.data, draft]);
  if (query.isError) return <ErrorText>{m.settings_load_failed()}</ErrorText>;
  if (!draft) return <Spinner label={m.loading()} />;
  const set = (patch: Partial<AlertDraft>) => setDraft({ ...draft, ...patch });
  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    const maxPrice =
      draft.maxKind === "php"
        ? { kind: "php", amount: Number(draft.amount) }
        : draft.maxKind === "percent"
          ? { kind: "percent", percent: Number(draft.percent) }
          : { kind: "any" };
    const body = {
      frequency: draft.frequency,
      distance: draft.distance,
      maxPrice,
      minStars: draft.minStars ? Number(draft.minStars) : null,
      minCondition: draft.minCondition || null,
    };
    const parsed = alertSettings.safeParse(body);
    if (!parsed.success) return setError(m.settings_alert_invalid());
    setError(null);
    save.mutate(parsed.data);
  };
  return (
    <form onSubmit={submit} noValidate className="grid gap-3 sm:grid-cols-2">
      <SelectField
        name="alert-frequency"
        label={m.settings_alert_frequency()}
        value={draft.frequency}
        onChange={(v) => set({ frequency: v })}
        options={[
          ["immediate", m.settings_alert_immediate()],
          ["daily", m.settings_alert_daily()],
        ]}
      />
      <SelectField
        name="alert-distance"
        label={m.settings_alert_distance()}
        value={draft.distance}
        onChange={(v) => set({ distance: v })}
        options={ALERT_DISTANCES.map((d): [string, string] => [d, alertDistanceName(d)])}
      />
      <SelectField
        name="alert-max"
        label={m.settings_alert_max_price()}
        value={draft.maxKind}
        onChange={(v) => set({ maxKind: v })}
        options={[
          ["any", m.settings_alert_price_any()],
          ["php", m.settings_alert_price_amount()],
          ["percent", m.settings_alert_price_percent()],
        ]}
      />
      {draft.maxKind === "php" ? (
        <Field
          label={m.settings_alert_amount_label()}
          name="alert-amount"
          inputMode="decimal"
          value={draft.amount}
          onChange={(e) => set({ amount: e.target.value })}
        />
      ) : null}
      {draft.maxKind === "percent" ? (
        <Field
          label={m.settings_alert_percent_label()}
          name="alert-percent"
          inputMode="numeric"
          value={draft.percent}
          onChange={(e) => set({ percent: e.target.value })}
        />
      ) : null}
      <SelectField
        name="alert-stars"
        label={m.settings_alert_min_stars()}
        value={draft.minStars}
        onChange={(v) => set({ minStars: v })}
        options={[
          ["", m.settings_alert_no_minimum()],
          ...["1", "2", "3", "4", "5"].map((n): [string, string] => [n, m.settings_alert_stars({ count: n })]),
        ]}
      />
      <SelectField
        name="alert-condition"
        label={m.settings_alert_min_condition()}
        value={draft.minCondition}
        onChange={(v) => set({ minCondition: v })}
        options={[
          ["", m.settings_alert_no_minimum()],
          ...CARD_CONDITIONS.map((c): [string, string] => [c, conditionName(c)]),
        ]}
      />
      {error ? (
        <div className="sm:col-span-2">
          <ErrorText>{error}</ErrorText>
        </div>
      ) : null}
      <div className="sm:col-span-2">
        <Button type="submit" busy={save.isPending}>
          {m.save()}
        </Button>
      </div>
    </form>
  );
}

const CATEGORY_NAMES: Record<(typeof NOTIFICATION_CATEGORIES)[number], () => string> = {
  messages: m.settings_notify_messages,
  deals: m.settings_notify_deals,
  offers: m.settings_notify_offers,
  matches: m.settings_notify_matches,
  wishlist: m.settings_notify_wishlist,
  alerts: m.settings_notify_alerts,
  friends: m.settings_notify_friends,
  events: m.settings_notify_events,
  releases: m.settings_notify_releases,
  milestones: m.settings_notify_milestones,
  account: m.settings_notify_account,
};
const CHANNEL_NAMES = { inApp: m.settings_notify_in_app, push: m.settings_notify_push, email: m.settings_notify_email };

/** "Shipping only", "5 km", …, "Any distance". */
function alertDistanceName(distance: string): string {
  if (distance === "shipping_only") return m.settings_alert_shipping_only();
  if (distance === "any") return m.settings_alert_any();
  return m.settings_alert_km({ count: distance.replace("km_", "") });
}

export function BlockedSection() {
  const query = useQuery(blocksQueryOptions);
  const unblock = useSave(
    async (username: string) => unwrap(await api.users(username).block.delete()),
    ["me", "blocks"],
  );
  return (
    <Loading query={query}>
      {(items) =>
        items.length === 0 ? (
          <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.settings_blocked_empty()}</p>
        ) : (
          <ul className="flex flex-col gap-2">
            {items.map((b) => (
              <li key={b.userId} className="flex items-center justify-between text-sm">
                <span>
                  {b.name} {b.username ? <span className="text-zinc-600 dark:text-zinc-400">@{b.username}</span> : null}
                </span>
                {/* Unblocking goes by username; a user without one cannot be named in the request. */}
                {b.username ? (
                  <Button variant="secondary" onClick={() => b.username && unblock.mutate(b.username)}>
                    {m.settings_unblock()}
                  </Button>
                ) : null}
              </li>
            ))}
          </ul>
        )
      }
    </Loading>
  );
}

async function download(url: string, name: string) {
  const headers: Record<string, string> = {};
  const token = getToken();
  if (isNativeTarget && token) headers.authorization = `Bearer ${token}`;
  const response = await fetch(`${apiBase()}${url}`, { headers, credentials: isNativeTarget ? "omit" : "include" });
  if (!response.ok) throw new Error(m.auth_error_generic());
  const blob = await response.blob();
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  // The download reads the object URL after the click returns; it is freed once that is surely done.
  setTimeout(() => URL.revokeObjectURL(link.href), DOWNLOAD_URL_LIFETIME_MS);
}

export function YourDataSection({
  deleteRequested,
  scheduledAt,
}: {
  deleteRequested: boolean;
  scheduledAt: string | null;
}) {
  const queryClient = useQueryClient();
  const exportsQuery = useQuery(exportsQueryOptions);
  const requestExport = useSave(async () => unwrap(await api.me.export.post({})), ["me", "exports"]);
  const [confirming, setConfirming] = useState(deleteRequested);
  const [password, setPassword] = useState("");
  const [deleteError, setDeleteError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [scheduled, setScheduled] = useState<string | null>(scheduledAt);
  const cancelDeletion = useSave(async () => unwrap(await api.me("delete").cancel.post({})));

  const confirmDelete = async (e: React.FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setDeleteError(null);
    try {
      const answer = unwrap(
        await api.me("delete").post<{ deletionScheduledAt: string | Date }>(password ? { password } : {}),
      );
      const at = answer.deletionScheduledAt;
      setScheduled(at instanceof Date ? at.toISOString() : at);
      setConfirming(false);
      await queryClient.invalidateQueries({ queryKey: ["me"] });
    } catch (error) {
      const code = error instanceof ApiError ? error.code : "";
      setDeleteError(
        code === "invalid_password"
          ? m.settings_delete_wrong_password()
          : code === "reauth_required"
            ? m.settings_delete_need_password()
            : m.auth_error_generic(),
      );
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="flex flex-col gap-4 text-sm">
      <div className="flex flex-col gap-2">
        <p>{m.settings_export_text()}</p>
        <div>
          <Button variant="secondary" busy={requestExport.isPending} onClick={() => requestExport.mutate(undefined)}>
            {m.settings_export()}
          </Button>
        </div>
        <Loading query={exportsQuery}>
          {(items) => (
            <ul className="flex flex-col gap-1">
              {items.map((x) => (
                <li key={x.id} className="flex items-center justify-between">
                  <span>
                    {DateTime.fromJSDate(new Date(x.createdAt))
                      .setLocale(getLocale())
                      .toLocaleString(DateTime.DATETIME_MED)}{" "}
                    {x.size === null ? null : `· ${Math.max(1, Math.round(x.size / 1024))} KB`}
                  </span>
                  <Button
                    variant="ghost"
                    onClick={() =>
                      void download(x.url, `quorvel-export-${x.id}.json`).catch(() =>
                        setDeleteError(m.auth_error_generic()),
                      )
                    }
                  >
                    {m.settings_download()}
                  </Button>
                </li>
              ))}
            </ul>
          )}
        </Loading>
      </div>
      <div className="flex flex-col gap-2 border-t border-zinc-200 pt-4 dark:border-zinc-800">
        {scheduled ? (
          <>
            <p>
              {m.settings_delete_scheduled({
                date: DateTime.fromISO(scheduled).setLocale(getLocale()).toLocaleString(DateTime.DATE_FULL),
              })}
            </p>
            <div>
              <Button
                variant="secondary"
                busy={cancelDeletion.isPending}
                onClick={() => cancelDeletion.mutate(undefined, { onSuccess: () => setScheduled(null) })}
              >
                {m.settings_delete_cancel()}
              </Button>
            </div>
          </>
        ) : (
          <div>
            <Button variant="danger" onClick={() => setConfirming(true)}>
              {m.settings_delete_account()}
            </Button>
          </div>
        )}
      </div>
      <Modal
        open={confirming}
        title={m.settings_delete_account()}
        description={m.settings_delete_text()}
        onClose={() => setConfirming(false)}
      >
        <form onSubmit={confirmDelete} noValidate className="flex flex-col gap-3">
          <Field
            label={m.field_password()}
            name="delete-password"
            type="password"
            autoComplete="current-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            error={deleteError}
          />
          <div className="flex justify-end gap-2">
            <Button type="button" variant="ghost" onClick={() => setConfirming(false)}>
              {m.cancel()}
            </Button>
            <Button type="submit" variant="danger" busy={busy}>
              {m.settings_delete_confirm()}
            </Button>
          </div>
        </form>
      </Modal>
    </div>
  );
}

export function AboutSection() {
  const [status, setStatus] = useState<OtaStatus | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    void readOtaStatus().then((s) => live && setStatus(s));
    return () => {
      live = false;
    };
  }, []);
  const lines = versionLines(status ?? null);
  const line = (
    <p className="text-sm" data-testid="about-version">
      {lines.line}
      {lines.ota ? ` · ${m.settings_about_ota()}` : ""}
    </p>
  );
  return (
    <div className="flex flex-col gap-1">
      {lines.tooltip ? (
        <Tooltip.Provider delayDuration={TOOLTIP_DELAY_MS}>
          <Tooltip.Root>
            <Tooltip.Trigger asChild>
              {/* biome-ignore lint/a11y/noNoninteractiveTabindex: the version details open on focus too, for keyboard users */}
              <span tabIndex={0} className="w-fit cursor-help">
                {line}
              </span>
            </Tooltip.Trigger>
            <Tooltip.Portal>
              <Tooltip.Content
                sideOffset={6}
                className="rounded-md bg-zinc-900 px-2 py-1 text-xs text-white dark:bg-zinc-100 dark:text-zinc-900"
                data-testid="about-tooltip"
              >
                {lines.tooltip}
              </Tooltip.Content>
            </Tooltip.Portal>
          </Tooltip.Root>
        </Tooltip.Provider>
      ) : (
        line
      )}
      {lines.pendingLine ? (
        <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.settings_about_pending()}</p>
      ) : null}
    </div>
  );
}
