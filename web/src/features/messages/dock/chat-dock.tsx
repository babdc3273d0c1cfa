// The chat dock: on wide screens, conversations opened "in a window" stay at the bottom of
// every screen, up to three at once, each minimisable; older ones wait as chat heads.
import { useEffect, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useRouterState } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { conversationQueryOptions } from "../api";
import { displayName } from "../parts";
import { Thread } from "../thread";
import { closeWindow, dock, openWindow, toggleMinimized, useDock } from "./dock-state";

const WIDE = "(min-width: 1280px)";

function useWide(): boolean {
  const [wide, setWide] = useState(() => typeof window !== "undefined" && window.matchMedia(WIDE).matches);
  useEffect(() => {
    const query = window.matchMedia(WIDE);
    const onChange = () => setWide(query.matches);
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, []);
  return wide;
}

export function ChatDock() {
  const state = useDock();
  const wide = useWide();
  const pathname = useRouterState({ select: (s) => s.location.pathname });
  const [focused, setFocused] = useState<string | null>(null);
  // The conversation open on the page itself is not docked twice.
  const onPage = pathname.startsWith("/messages/") ? pathname.split("/")[2] : null;
  const windows = state.windows.filter((w) => w.id !== onPage);
  if (!wide || (windows.length === 0 && state.heads.length === 0)) return null;
  return (
    <section
      aria-label={m.chat_dock_label()}
      className="pointer-events-none fixed right-4 bottom-0 z-30 flex items-end gap-3"
      data-testid="chat-dock"
    >
      {windows.map((w) => (
        <DockWindow
          key={w.id}
          id={w.id}
          minimized={w.minimized}
          focused={focused === w.id}
          onFocus={() => setFocused(w.id)}
        />
      ))}
      {state.heads.length ? (
        <ul className="pointer-events-auto mb-3 flex flex-col gap-2" aria-label={m.chat_dock_heads()}>
          {state.heads.map((id) => (
            <li key={id}>
              <ChatHead id={id} />
            </li>
          ))}
        </ul>
      ) : null}
    </section>
  );
}

function useTitle(id: string): string {
  const detail = useQuery(conversationQueryOptions(id));
  return detail.data ? displayName(detail.data.otherUser) : m.title_conversation();
}

function DockWindow({
  id,
  minimized,
  focused,
  onFocus,
}: {
  id: string;
  minimized: boolean;
  focused: boolean;
  onFocus: () => void;
}) {
  const title = useTitle(id);
  const iconButton =
    "rounded-md px-2 py-1 text-sm hover:bg-zinc-100 focus-visible:outline-2 focus-visible:outline-amber-500 dark:hover:bg-zinc-800";
  return (
    <section
      aria-label={title}
      className={`pointer-events-auto flex w-80 flex-col overflow-hidden rounded-t-xl border border-b-0 bg-white shadow-xl dark:bg-zinc-900 ${
        focused ? "border-amber-400" : "border-zinc-200 dark:border-zinc-700"
      }`}
      onFocusCapture={onFocus}
      data-testid="dock-window"
    >
      <div className="flex items-center gap-1 border-b border-zinc-200 px-3 py-2 dark:border-zinc-800">
        <h2 className="min-w-0 flex-1 truncate text-sm font-semibold">{title}</h2>
        <button
          type="button"
          className={iconButton}
          aria-label={minimized ? m.chat_dock_restore({ name: title }) : m.chat_dock_minimize({ name: title })}
          aria-expanded={!minimized}
          onClick={() => dock.update((s) => toggleMinimized(s, id))}
        >
          <span aria-hidden="true">{minimized ? "▴" : "▾"}</span>
        </button>
        <button
          type="button"
          className={iconButton}
          aria-label={m.chat_dock_close({ name: title })}
          onClick={() => dock.update((s) => closeWindow(s, id))}
        >
          <span aria-hidden="true">×</span>
        </button>
      </div>
      {minimized ? null : (
        <div className="flex h-[26rem] min-h-0 flex-col">
          <Thread conversationId={id} compact />
        </div>
      )}
    </section>
  );
}

function ChatHead({ id }: { id: string }) {
  const title = useTitle(id);
  return (
    <button
      type="button"
      onClick={() => dock.update((s) => openWindow(s, id))}
      aria-label={m.chat_dock_open({ name: title })}
      title={title}
      className="flex size-12 items-center justify-center rounded-full bg-amber-100 text-lg font-bold text-amber-900 shadow-lg hover:ring-2 hover:ring-amber-400 dark:bg-amber-500/30 dark:text-amber-100"
    >
      {title.slice(0, 1).toUpperCase()}
    </button>
  );
}
