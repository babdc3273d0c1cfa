import { useEffect, useState } from "react";
import { Link } from "@tanstack/react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { DISPLAY_NAME_MAX_LENGTH, profilePatch } from "@quorvel/domain";
import { CURRENCIES, currencyPickerOrder } from "@quorvel/domain";
import { CARD_LANGUAGES, sortCardLanguages } from "@quorvel/domain";
import { CARD_CONDITIONS, VISIBILITIES } from "@quorvel/domain";
import type { MeRecord } from "@quorvel/domain";
import { api, unwrap } from "@/lib/api/client";
import { metaQueryOptions } from "@/lib/meta";
import { chooseLanguage, currentLanguage, interfaceLocales, LANGUAGE_NAMES } from "@/lib/i18n";
import { readTheme, saveTheme, type Theme } from "@/lib/theme";
import { Button, ErrorText, Field } from "@/components/ui";
import { authClient } from "@/features/auth";
import { isApp, mobileOS, openExternal } from "@/lib/native/platform";
import { prepareBrowserSignIn } from "@/features/auth";
import { toast } from "@/components/ui/toast";
import { issuesToErrors, type FieldErrors } from "../owned-list";
import { PlacePicker, type PlaceValue } from "@/components/place-picker";
import { SelectField } from "@/components/ui/select-field";
import { Toggle } from "../section";
import { isBuiltScreen } from "@/lib/built-screens";
import { useSave } from "../api";
import { m } from "@/paraglide/messages.js";
import type { Locale } from "@/paraglide/runtime.js";

const BIO_MAX_LENGTH = 500;
const TIME_ZONE_MAX_LENGTH = 64;

type Profile = Record<string, unknown>;
const s = (v: unknown) => (typeof v === "string" ? v : "");

export function ProfileSection({ me }: { me: MeRecord }) {
  const profile = me.profile as Profile;
  const [displayName, setDisplayName] = useState(s(profile.displayName) || me.user.name);
  const [bio, setBio] = useState(s(profile.bio));
  const [visibility, setVisibility] = useState(s(profile.visibility) || "public");
  const [errors, setErrors] = useState<FieldErrors>({});
  const save = useSave(async (body: unknown) => unwrap(await api.me.profile.patch(body)));
  return (
    <form
      noValidate
      className="flex flex-col gap-3"
      onSubmit={(e) => {
        e.preventDefault();
        const parsed = profilePatch.safeParse({ displayName, bio: bio.trim() ? bio : null, visibility });
        if (!parsed.success) return setErrors(issuesToErrors(parsed.error));
        setErrors({});
        save.mutate(parsed.data);
      }}
    >
      <p className="text-sm text-zinc-600 dark:text-zinc-400">
        @{me.user.username} · {me.user.email}
      </p>
      <Field
        label={m.settings_display_name()}
        name="display-name"
        value={displayName}
        onChange={(e) => setDisplayName(e.target.value)}
        error={errors.displayName}
        maxLength={DISPLAY_NAME_MAX_LENGTH}
      />
      <div className="flex flex-col gap-1">
        <label htmlFor="bio" className="text-sm font-medium">
          {m.settings_bio()}
        </label>
        <textarea
          id="bio"
          value={bio}
          onChange={(e) => setBio(e.target.value)}
          maxLength={BIO_MAX_LENGTH}
          rows={3}
          className="rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900"
        />
        {errors.bio ? <ErrorText>{errors.bio}</ErrorText> : null}
      </div>
      <SelectField
        name="visibility"
        label={m.settings_visibility()}
        value={visibility}
        onChange={setVisibility}
        options={VISIBILITIES.map((v): [string, string] => [
          v,
          { private: m.visibility_private(), friends: m.visibility_friends(), public: m.visibility_public() }[v],
        ])}
      />
      <div>
        <Button type="submit" busy={save.isPending}>
          {m.save()}
        </Button>
      </div>
    </form>
  );
}

export function RegionSection({ me }: { me: MeRecord }) {
  const profile = me.profile as Profile;
  const { data: meta } = useQuery(metaQueryOptions);
  const [theme, setTheme] = useState<Theme>(readTheme);
  const [currency, setCurrency] = useState(s(profile.currency) || "PHP");
  const [timeZone, setTimeZone] = useState(s(profile.timeZone) || Intl.DateTimeFormat().resolvedOptions().timeZone);
  const [place, setPlace] = useState<PlaceValue>({
    regionCode: (profile.regionCode as string) ?? null,
    provinceCode: (profile.provinceCode as string) ?? null,
    cityCode: (profile.cityCode as string) ?? null,
  });
  const [errors, setErrors] = useState<FieldErrors>({});
  const save = useSave(async (body: unknown) => unwrap(await api.me.profile.patch(body)));
  const currencies = currencyPickerOrder(meta?.edition ?? "ph", currency, CURRENCIES);
  return (
    <div className="flex flex-col gap-3">
      <div className="grid gap-3 sm:grid-cols-2">
        <SelectField
          name="language"
          label={m.language()}
          value={currentLanguage()}
          options={interfaceLocales.map((l): [string, string] => [l, LANGUAGE_NAMES[l]])}
          onChange={(l) => {
            void api.me.profile.patch({ language: l }).finally(() => chooseLanguage(l as Locale));
          }}
        />
        <SelectField
          name="theme"
          label={m.theme()}
          value={theme}
          options={[
            ["system", m.theme_system()],
            ["light", m.theme_light()],
            ["dark", m.theme_dark()],
          ]}
          onChange={(t) => {
            saveTheme(t as Theme);
            setTheme(t as Theme);
          }}
        />
      </div>
      <form
        noValidate
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          const parsed = profilePatch.safeParse({
            currency,
            timeZone,
            regionCode: place.regionCode,
            provinceCode: place.provinceCode,
            cityCode: place.cityCode,
          });
          if (!parsed.success) return setErrors(issuesToErrors(parsed.error));
          setErrors({});
          save.mutate(parsed.data);
        }}
      >
        <div className="grid gap-3 sm:grid-cols-2">
          <SelectField
            name="currency"
            label={m.settings_currency()}
            value={currency}
            onChange={setCurrency}
            options={currencies.map((c): [string, string] => [c, c])}
          />
          <Field
            label={m.settings_time_zone()}
            name="time-zone"
            value={timeZone}
            onChange={(e) => setTimeZone(e.target.value)}
            error={errors.timeZone}
            maxLength={TIME_ZONE_MAX_LENGTH}
          />
        </div>
        <PlacePicker name="home" value={place} onChange={setPlace} />
        <div>
          <Button type="submit" busy={save.isPending}>
            {m.save()}
          </Button>
        </div>
      </form>
    </div>
  );
}

const PROVIDER_NAMES: Record<string, string> = {
  apple: "Apple",
  facebook: "Facebook",
  google: "Google",
  discord: "Discord",
};

/**
 * The social providers the server reports as linked to this account. A server that does not
 * report links gives null: the screen then cannot claim either way and offers linking.
 */
export function linkedProviders(me: MeRecord): Set<string> | null {
  const field = (record: object): unknown => ("linkedProviders" in record ? record.linkedProviders : undefined);
  const list = field(me.user) ?? field(me);
  if (!Array.isArray(list)) return null;
  return new Set(list.filter((p): p is string => typeof p === "string"));
}

function LinkedBadge() {
  return (
    <span className="rounded-full bg-emerald-100 px-2.5 py-1 text-xs font-semibold text-emerald-900 dark:bg-emerald-900/50 dark:text-emerald-100">
      {m.settings_linked()}
    </span>
  );
}

export function LinkedAccountsSection({ me }: { me: MeRecord }) {
  const { data: meta } = useQuery(metaQueryOptions);
  const providers = meta?.socialProviders ?? [];
  const linked = linkedProviders(me);
  const link = async (provider: string) => {
    try {
      if (isApp()) {
        await openExternal(await prepareBrowserSignIn(provider, "/settings"));
        toast(m.auth_browser_notice());
      } else {
        const answer = await authClient.linkSocial(provider);
        if (answer.url) location.assign(answer.url);
      }
    } catch {
      toast(m.auth_error_generic(), "error");
    }
  };
  const row = "flex min-h-12 flex-wrap items-center justify-between gap-x-4 gap-y-2 py-2 text-sm";
  return (
    <div className="flex flex-col gap-2">
      <ul className="divide-y divide-zinc-200 dark:divide-zinc-800" data-testid="linked-accounts">
        <li className={row}>
          <span className="flex min-w-0 flex-col">
            <span className="font-medium">{m.settings_linked_email()}</span>
            <span className="truncate text-zinc-600 dark:text-zinc-400">{me.user.email}</span>
          </span>
          <LinkedBadge />
        </li>
        {providers.map((p) => (
          <li key={p} className={row}>
            <span className="font-medium">{PROVIDER_NAMES[p] ?? p}</span>
            {linked?.has(p) ? (
              <LinkedBadge />
            ) : (
              <Button variant="secondary" onClick={() => void link(p)}>
                {m.settings_link()}
              </Button>
            )}
          </li>
        ))}
      </ul>
      {providers.length === 0 ? (
        <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.settings_linked_none()}</p>
      ) : null}
    </div>
  );
}

function useSettingsPatch() {
  return useSave(async (body: unknown) => unwrap(await api.me.settings.patch(body)));
}

export function CatalogSection({ me }: { me: MeRecord }) {
  const settings = me.settings as Record<string, unknown>;
  const [langs, setLangs] = useState<string[]>(
    Array.isArray(settings.catalogLangs) ? (settings.catalogLangs as string[]) : ["en", "ja"],
  );
  const save = useSettingsPatch();
  return (
    <div className="flex flex-col gap-3">
      <fieldset className="grid grid-cols-2 gap-2 text-sm sm:grid-cols-3">
        <legend className="mb-1 font-medium">{m.settings_catalog_langs()}</legend>
        {CARD_LANGUAGES.map((l) => (
          <label key={l.code} className="flex items-center gap-2">
            <input
              type="checkbox"
              checked={langs.includes(l.code)}
              onChange={(e) =>
                setLangs(sortCardLanguages(e.target.checked ? [...langs, l.code] : langs.filter((x) => x !== l.code)))
              }
            />
            {l.nativeName}
          </label>
        ))}
      </fieldset>
      {langs.length === 0 ? <ErrorText>{m.settings_catalog_pick_one()}</ErrorText> : null}
      <Toggle
        label={m.settings_hide_prices()}
        checked={settings.hidePrices === true}
        onChange={(v) => save.mutate({ hidePrices: v })}
      />
      <div>
        <Button
          disabled={langs.length === 0}
          busy={save.isPending}
          onClick={() => save.mutate({ catalogLangs: langs })}
        >
          {m.save()}
        </Button>
      </div>
    </div>
  );
}

export function ConditionsSection({ me }: { me: MeRecord }) {
  const settings = me.settings as Record<string, unknown>;
  const save = useSettingsPatch();
  return (
    <div className="grid gap-3 sm:grid-cols-2">
      <SelectField
        name="default-condition"
        label={m.settings_default_condition()}
        value={s(settings.defaultCondition) || "NM"}
        onChange={(v) => save.mutate({ defaultCondition: v })}
        options={CARD_CONDITIONS.map((c): [string, string] => [c, c])}
      />
      <SelectField
        name="default-language"
        label={m.settings_default_language()}
        value={s(settings.defaultLanguage) || "en"}
        onChange={(v) => save.mutate({ defaultLanguage: v })}
        options={CARD_LANGUAGES.map((l): [string, string] => [l.code, l.nativeName])}
      />
      <a href="/help/condition" className="text-sm underline">
        {m.title_condition_guide()}
      </a>
    </div>
  );
}

/** A settings record of toggles kept on the server, saved as the user flips them. */
export function RecordToggles({
  path,
  method,
  fields,
}: {
  path: "trade-settings" | "chat-settings" | "notification-settings";
  method: "patch" | "put";
  fields: Array<[string, () => string]>;
}) {
  const queryClient = useQueryClient();
  const query = useQuery({
    queryKey: ["me", path],
    queryFn: async () => unwrap(await api.me[path].get<Record<string, unknown>>()),
  });
  const save = useSave(async (body: unknown) => unwrap(await api.me[path][method](body)), ["me", path]);
  if (query.isPending) return <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.loading()}</p>;
  if (query.isError) return <ErrorText>{m.settings_load_failed()}</ErrorText>;
  return (
    <div className="flex flex-col gap-2">
      {fields.map(([key, label]) => (
        <Toggle
          key={key}
          label={label()}
          checked={query.data[key] === true}
          disabled={save.isPending}
          onChange={(v) => {
            queryClient.setQueryData(["me", path], { ...query.data, [key]: v });
            save.mutate({ [key]: v });
          }}
        />
      ))}
    </div>
  );
}

/** Tips go through the phone stores; the desktop has no store channel and only says so. */
export function SupportSection() {
  if (mobileOS() === null) return <p className="text-sm">{m.support_desktop()}</p>;
  return (
    <div className="flex flex-col gap-2 text-sm">
      <p>{m.settings_support_text()}</p>
      <Link to="/costs" className="underline underline-offset-4">
        {m.title_costs()}
      </Link>
    </div>
  );
}

/** Extras are worked through on their own screen; settings only explains and leads there. */
export function ExtrasSection() {
  return (
    <div className="flex flex-col items-start gap-3 text-sm">
      <p>{m.settings_extras_text()}</p>
      <p className="text-zinc-600 dark:text-zinc-400">{m.settings_extras_how()}</p>
      {isBuiltScreen("/extras") ? (
        <Link
          to="/extras"
          className="rounded-lg border border-zinc-300 bg-white px-4 py-2 font-semibold hover:bg-zinc-50 dark:border-zinc-700 dark:bg-zinc-900 dark:hover:bg-zinc-800"
        >
          {m.title_extras()}
        </Link>
      ) : null}
    </div>
  );
}

export function useHashScroll(ready: boolean) {
  useEffect(() => {
    if (!ready || !location.hash) return;
    document.getElementById(location.hash.slice(1))?.scrollIntoView();
  }, [ready]);
}
