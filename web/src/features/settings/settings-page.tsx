// The settings screen: every section the user's edition, account and platform offer, in order.
import { useEffect, useState, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { getRouteApi } from "@tanstack/react-router";
import { sessionQueryOptions } from "@/features/session";
import { featureEnabled, metaQueryOptions } from "@/lib/meta";
import { biometricAvailable } from "@/lib/native/ota";
import { isApp } from "@/lib/native/platform";
import { PageTitle, Spinner } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { Section } from "./section";
import { AddressesSection, MeetupSpotsSection, PaymentMethodsSection } from "./sections/owned-sections";
import {
  CatalogSection,
  ConditionsSection,
  ExtrasSection,
  LinkedAccountsSection,
  ProfileSection,
  RecordToggles,
  RegionSection,
  SupportSection,
} from "./sections/account-sections";
import {
  AboutSection,
  AlertsSection,
  BlockedSection,
  NotificationsSection,
  YourDataSection,
} from "./sections/more-sections";
import { m } from "@/paraglide/messages.js";

export type SectionId =
  | "profile"
  | "region"
  | "addresses"
  | "payment-methods"
  | "meetup-spots"
  | "linked-accounts"
  | "catalog"
  | "conditions"
  | "notifications"
  | "alerts"
  | "trade"
  | "extras"
  | "chat"
  | "blocked"
  | "app-lock"
  | "your-data"
  | "about"
  | "support";

export const SECTION_ORDER: SectionId[] = [
  "profile",
  "region",
  "addresses",
  "payment-methods",
  "meetup-spots",
  "linked-accounts",
  "catalog",
  "conditions",
  "notifications",
  "alerts",
  "trade",
  "extras",
  "chat",
  "blocked",
  "app-lock",
  "your-data",
  "about",
  "support",
];

export type Visibility = {
  board: boolean;
  chat: boolean;
  emailVerified: boolean;
  serverChat: boolean;
  biometrics: boolean;
  app: boolean;
};

/** Which sections show: trading ones with the board, chat when all three switches allow it. */
export function visibleSections(v: Visibility): SectionId[] {
  return SECTION_ORDER.filter((id) => {
    if (["addresses", "payment-methods", "meetup-spots", "trade"].includes(id)) return v.board;
    if (id === "chat") return v.chat && v.serverChat && v.emailVerified;
    if (id === "app-lock") return v.biometrics;
    if (id === "about") return v.app;
    return true;
  });
}

const TITLES: Record<SectionId, () => string> = {
  profile: m.settings_profile,
  region: m.settings_region,
  addresses: m.settings_addresses,
  "payment-methods": m.settings_payment_methods,
  "meetup-spots": m.settings_meetup_spots,
  "linked-accounts": m.settings_linked_accounts,
  catalog: m.settings_catalog,
  conditions: m.settings_conditions,
  notifications: m.settings_notifications,
  alerts: m.settings_alerts,
  trade: m.settings_trade,
  extras: m.settings_extras,
  chat: m.settings_chat,
  blocked: m.settings_blocked,
  "app-lock": m.settings_app_lock,
  "your-data": m.settings_your_data,
  about: m.settings_about,
  support: m.settings_support,
};

const route = getRouteApi("/_authed/settings");

export default function SettingsPage() {
  const search = route.useSearch();
  const { data: session } = useQuery(sessionQueryOptions);
  const { data: meta } = useQuery(metaQueryOptions);
  const [biometrics, setBiometrics] = useState(false);
  useEffect(() => {
    void biometricAvailable().then(setBiometrics);
  }, []);
  useEffect(() => {
    if (search.support === "thanks") toast(m.settings_support_thanks());
  }, [search.support]);

  const me = session?.me;
  if (!me) return <Spinner label={m.loading()} />;
  const sections = visibleSections({
    board: featureEnabled(meta, "board"),
    chat: featureEnabled(meta, "chat"),
    serverChat: meta?.features?.chat === true,
    emailVerified: me.user.emailVerified === true,
    biometrics,
    app: isApp(),
  });
  const scheduled = (me.user as { deletionScheduledAt?: string | Date | null }).deletionScheduledAt ?? null;

  const body: Record<SectionId, () => ReactNode> = {
    profile: () => <ProfileSection me={me} />,
    region: () => <RegionSection me={me} />,
    addresses: () => <AddressesSection />,
    "payment-methods": () => <PaymentMethodsSection />,
    "meetup-spots": () => <MeetupSpotsSection />,
    "linked-accounts": () => <LinkedAccountsSection me={me} />,
    catalog: () => <CatalogSection me={me} />,
    conditions: () => <ConditionsSection me={me} />,
    notifications: () => <NotificationsSection />,
    alerts: () => <AlertsSection />,
    trade: () => (
      <RecordToggles
        path="trade-settings"
        method="patch"
        fields={[
          ["openToTrades", m.settings_trade_open],
          ["showTradeBinder", m.settings_trade_binder],
          ["autoListExtras", m.settings_trade_auto_list],
          ["meetupOnly", m.settings_trade_meetup_only],
        ]}
      />
    ),
    extras: () => <ExtrasSection />,
    chat: () => (
      <RecordToggles
        path="chat-settings"
        method="patch"
        fields={[
          ["readReceipts", m.settings_chat_receipts],
          ["showPresence", m.settings_chat_presence],
          ["sendOnEnter", m.settings_chat_enter],
        ]}
      />
    ),
    blocked: () => <BlockedSection />,
    "app-lock": () => <p className="text-sm">{m.settings_app_lock_text()}</p>,
    "your-data": () => (
      <YourDataSection
        deleteRequested={search.delete === "reauth"}
        scheduledAt={scheduled instanceof Date ? scheduled.toISOString() : scheduled}
      />
    ),
    about: () => <AboutSection />,
    support: () => <SupportSection />,
  };

  return (
    <div>
      <PageTitle>{m.title_settings()}</PageTitle>
      <div className="flex gap-8">
        <nav aria-label={m.title_settings()} className="sticky top-20 hidden h-fit w-48 shrink-0 md:block">
          <ul className="flex flex-col gap-0.5 text-sm">
            {sections.map((id) => (
              <li key={id}>
                <a href={`#${id}`} className="block rounded-md px-2 py-1 hover:bg-zinc-100 dark:hover:bg-zinc-800">
                  {TITLES[id]()}
                </a>
              </li>
            ))}
          </ul>
        </nav>
        <div className="flex min-w-0 flex-1 flex-col gap-6">
          {sections.map((id) => (
            <div key={id} id={id}>
              <Section id={id} title={TITLES[id]()}>
                {body[id]()}
              </Section>
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
