// The signed-in application shell (sidebar, header, main area) and the public shell.
import { Link, useNavigate } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { useState, type ReactNode } from "react";
import * as Dialog from "@radix-ui/react-dialog";
import { PRIMARY_NAV } from "./navigation";
import { featureEnabled, metaQueryOptions } from "@/lib/meta";
import { sessionQueryOptions } from "@/features/session";
import { isStaff } from "@/lib/roles";
import { useReloadSession } from "@/routes/__root";
import { signOut } from "@/features/auth";
import { ThemeSwitch } from "./theme-switch";
import { conversationsUnreadQueryOptions, notificationsUnreadQueryOptions } from "@/features/realtime";
import { useRealtimeStatus } from "@/features/realtime";
import { StrokeIcon } from "@/components/ui/icon";
import { m } from "@/paraglide/messages.js";

function Logo() {
  return (
    <Link to="/" className="flex items-center gap-2 font-display text-lg font-extrabold">
      <img src="/brand/quorvel-symbol-color-light.svg" alt="" width={28} height={28} className="dark:hidden" />
      <img src="/brand/quorvel-symbol-color-dark.svg" alt="" width={28} height={28} className="hidden dark:block" />
      Quorvel
    </Link>
  );
}

/** Conversations with unread messages; chat needs a username, so without one there is nothing to count. */
function useUnreadConversations(): number {
  const { data: session } = useQuery(sessionQueryOptions);
  const channelOpen = useRealtimeStatus() === "open";
  const { data = 0 } = useQuery({
    ...conversationsUnreadQueryOptions(channelOpen),
    enabled: !!session?.me?.user.username,
  });
  return data;
}

function NavList({ onNavigate }: { onNavigate?: () => void }) {
  const { data: meta } = useQuery(metaQueryOptions);
  const { data: session } = useQuery(sessionQueryOptions);
  const items = PRIMARY_NAV.filter(
    (item) => (!item.feature || featureEnabled(meta, item.feature)) && (!item.staff || isStaff(session?.me?.user.role)),
  );
  const unreadConversations = useUnreadConversations();
  // New messages are visible from every screen: the Messages entry counts the unread conversations.
  const unread = (to: string) => (to === "/messages" ? unreadConversations : 0);
  return (
    <nav aria-label={m.nav_primary()}>
      <ul className="flex flex-col gap-0.5">
        {items.map((item) => (
          <li key={item.to}>
            <Link
              to={item.to}
              onClick={onNavigate}
              activeOptions={{ exact: item.to === "/board" }}
              className="flex items-center justify-between gap-2 rounded-lg px-3 py-2 text-sm font-medium text-zinc-700 hover:bg-zinc-100 dark:text-zinc-300 dark:hover:bg-zinc-800"
              activeProps={{
                className: "bg-amber-100 text-zinc-950 dark:bg-amber-400/15 dark:text-amber-200",
                "aria-current": "page",
              }}
              aria-label={
                unread(item.to) > 0
                  ? m.nav_unread({ label: item.label(), count: countText(unread(item.to)) })
                  : undefined
              }
            >
              {item.label()}
              {unread(item.to) > 0 ? (
                <span
                  data-testid="nav-unread"
                  className="min-w-5 rounded-full bg-red-600 px-1.5 text-center text-[11px] font-bold leading-5 text-white"
                >
                  {countText(unread(item.to))}
                </span>
              ) : null}
            </Link>
          </li>
        ))}
      </ul>
    </nav>
  );
}

/** A count as a badge shows it: above 99 it reads "99+". */
const countText = (count: number): string => (count > 99 ? "99+" : String(count));

function NotificationsLink() {
  const open = useRealtimeStatus() === "open";
  const { data: unread = 0 } = useQuery(notificationsUnreadQueryOptions(open));
  const shown = countText(unread);
  return (
    <Link
      to="/notifications"
      aria-label={unread > 0 ? m.nav_notifications_unread({ count: shown }) : m.nav_notifications()}
      title={m.nav_notifications()}
      data-testid="notifications-link"
      className="relative rounded-lg p-2 hover:bg-zinc-100 dark:hover:bg-zinc-800"
    >
      <StrokeIcon className="size-5">
        <path d="M6 8a6 6 0 0 1 12 0c0 7 3 9 3 9H3s3-2 3-9" />
        <path d="M10.3 21a1.94 1.94 0 0 0 3.4 0" />
      </StrokeIcon>
      {unread > 0 ? (
        <span
          data-testid="notifications-count"
          className="absolute -right-0.5 -top-0.5 min-w-5 rounded-full bg-red-600 px-1 text-center text-[11px] font-bold leading-5 text-white"
        >
          {shown}
        </span>
      ) : null}
    </Link>
  );
}

function SignOutButton() {
  const reload = useReloadSession();
  const navigate = useNavigate();
  return (
    <button
      type="button"
      className="rounded-lg px-3 py-2 text-left text-sm font-medium hover:bg-zinc-100 dark:hover:bg-zinc-800"
      onClick={async () => {
        await signOut();
        await reload();
        await navigate({ to: "/" });
      }}
    >
      {m.nav_sign_out()}
    </button>
  );
}

/** The signed-in frame; `banner` sits between the header and the screen. */
export function AppShell({ children, banner }: { children: ReactNode; banner?: ReactNode }) {
  const [open, setOpen] = useState(false);
  const { data: session } = useQuery(sessionQueryOptions);
  const unread = useUnreadConversations();
  return (
    <div className="flex min-h-dvh">
      <aside className="sticky top-0 hidden h-dvh w-60 shrink-0 flex-col gap-4 overflow-y-auto border-r border-zinc-200 p-4 lg:flex dark:border-zinc-800">
        <Logo />
        <NavList />
      </aside>
      <div className="flex min-w-0 flex-1 flex-col">
        <header className="sticky top-0 z-30 flex h-14 shrink-0 items-center gap-2 border-b border-zinc-200 bg-white/90 px-4 py-2 backdrop-blur dark:border-zinc-800 dark:bg-zinc-950/90">
          <Dialog.Root open={open} onOpenChange={setOpen}>
            <Dialog.Trigger
              aria-label={unread > 0 ? m.nav_unread({ label: m.nav_menu(), count: countText(unread) }) : undefined}
              className="relative rounded-lg px-3 py-2 text-sm font-medium hover:bg-zinc-100 lg:hidden dark:hover:bg-zinc-800"
            >
              {m.nav_menu()}
              {/* On narrow windows the navigation hides behind the menu, so the menu carries its count. */}
              {unread > 0 ? (
                <span
                  aria-hidden="true"
                  className="absolute -right-0.5 top-0.5 size-2.5 rounded-full bg-red-600 ring-2 ring-white dark:ring-zinc-950"
                />
              ) : null}
            </Dialog.Trigger>
            <Dialog.Portal>
              <Dialog.Overlay className="fixed inset-0 z-40 bg-black/40" />
              <Dialog.Content className="fixed inset-y-0 left-0 z-50 flex w-72 max-w-[85vw] flex-col gap-4 overflow-y-auto bg-white p-4 shadow-xl dark:bg-zinc-950">
                <Dialog.Title className="sr-only">{m.nav_menu()}</Dialog.Title>
                <Logo />
                <NavList onNavigate={() => setOpen(false)} />
                {/* On narrow windows the header keeps only the essentials; the rest lives here. */}
                <div className="mt-auto flex flex-col gap-1 border-t border-zinc-200 pt-3 sm:hidden dark:border-zinc-800">
                  <span className="px-3 text-sm text-zinc-600 dark:text-zinc-400">
                    @{session?.me?.user.username ?? ""}
                  </span>
                  <ThemeSwitch />
                  <Link
                    to="/settings"
                    onClick={() => setOpen(false)}
                    className="rounded-lg px-3 py-2 text-sm font-medium hover:bg-zinc-100 dark:hover:bg-zinc-800"
                  >
                    {m.nav_settings()}
                  </Link>
                  <SignOutButton />
                </div>
              </Dialog.Content>
            </Dialog.Portal>
          </Dialog.Root>
          <div className="lg:hidden">
            <Logo />
          </div>
          <div className="ml-auto flex items-center gap-1 whitespace-nowrap">
            <div className="hidden sm:block">
              <ThemeSwitch />
            </div>
            <NotificationsLink />
            <Link
              to="/settings"
              className="hidden rounded-lg px-3 py-2 text-sm font-medium hover:bg-zinc-100 sm:block dark:hover:bg-zinc-800"
              activeProps={{ className: "bg-amber-100 dark:bg-amber-400/15", "aria-current": "page" }}
              data-testid="settings-link"
            >
              {m.nav_settings()}
            </Link>
            <span
              className="hidden max-w-40 truncate text-sm text-zinc-600 sm:inline dark:text-zinc-400"
              data-testid="signed-in-as"
            >
              @{session?.me?.user.username ?? ""}
            </span>
            <div className="hidden sm:block">
              <SignOutButton />
            </div>
          </div>
        </header>
        {banner}
        <main className="mx-auto w-full max-w-6xl flex-1 p-4 sm:p-6">{children}</main>
      </div>
    </div>
  );
}

export function PublicShell({ children }: { children: ReactNode }) {
  return (
    <div className="flex min-h-dvh flex-col">
      <header className="flex items-center gap-2 border-b border-zinc-200 px-4 py-3 dark:border-zinc-800">
        <Logo />
        <div className="ml-auto flex items-center gap-1 whitespace-nowrap">
          <div className="hidden sm:block">
            <ThemeSwitch />
          </div>
          <Link
            to="/sign-in"
            className="rounded-lg px-3 py-2 text-sm font-medium hover:bg-zinc-100 dark:hover:bg-zinc-800"
          >
            {m.nav_sign_in()}
          </Link>
          <Link to="/sign-up" className="rounded-lg bg-brand px-3 py-2 text-sm font-semibold text-zinc-950">
            {m.nav_sign_up()}
          </Link>
        </div>
      </header>
      <main className="mx-auto w-full max-w-5xl flex-1 p-4 sm:p-6">{children}</main>
      <footer className="flex flex-wrap items-center justify-center gap-4 border-t border-zinc-200 px-4 py-6 text-sm text-zinc-600 dark:text-zinc-400 dark:border-zinc-800">
        <Link to="/legal/terms">{m.footer_terms()}</Link>
        <Link to="/legal/privacy">{m.footer_privacy()}</Link>
        <Link to="/legal/cookies">{m.footer_cookies()}</Link>
        <Link to="/legal/imprint">{m.footer_imprint()}</Link>
        <Link to="/costs">{m.footer_costs()}</Link>
        {/* The header has no room for the theme switch on narrow windows. */}
        <div className="basis-full text-center sm:hidden">
          <ThemeSwitch />
        </div>
      </footer>
    </div>
  );
}
