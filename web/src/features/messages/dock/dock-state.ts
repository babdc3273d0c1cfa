// The chat dock's state: the conversations open as small windows on wide screens (at most
// three, each possibly minimised) and the chat heads of conversations put aside. It lives in
// session storage, so it survives reloads of the page but not a new start.
import { useSyncExternalStore } from "react";

export const DOCK_STORAGE_KEY = "quorvel.chatDock";
export const MAX_DOCK_WINDOWS = 3;

export type DockWindow = { id: string; minimized: boolean };
export type DockState = { windows: DockWindow[]; heads: string[] };

const EMPTY: DockState = { windows: [], heads: [] };

/** Reads a stored dock: entries without a string id and repeats are dropped, the last three windows kept. */
export function parseDock(text: string | null): DockState {
  let raw: unknown;
  try {
    raw = text ? JSON.parse(text) : null;
  } catch {
    return EMPTY;
  }
  if (!raw || typeof raw !== "object") return EMPTY;
  const value = raw as { windows?: unknown; heads?: unknown };
  const seen = new Set<string>();
  const windows: DockWindow[] = [];
  for (const w of Array.isArray(value.windows) ? value.windows : []) {
    const id = (w as { id?: unknown } | null)?.id;
    if (typeof id !== "string" || seen.has(id)) continue;
    seen.add(id);
    windows.push({ id, minimized: (w as { minimized?: unknown }).minimized === true });
  }
  const heads: string[] = [];
  for (const h of Array.isArray(value.heads) ? value.heads : []) {
    if (typeof h !== "string" || heads.includes(h)) continue;
    heads.push(h);
  }
  return { windows: windows.slice(-MAX_DOCK_WINDOWS), heads };
}

/** Opens a conversation in the dock; the oldest window gives way to a fourth and becomes a head. */
export function openWindow(state: DockState, id: string): DockState {
  const existing = state.windows.find((w) => w.id === id);
  if (existing) return { ...state, windows: state.windows.map((w) => (w.id === id ? { ...w, minimized: false } : w)) };
  const windows = [...state.windows, { id, minimized: false }];
  const overflow = windows.length > MAX_DOCK_WINDOWS ? windows.slice(0, windows.length - MAX_DOCK_WINDOWS) : [];
  return {
    windows: windows.slice(-MAX_DOCK_WINDOWS),
    heads: [...overflow.map((w) => w.id), ...state.heads.filter((h) => h !== id && !overflow.some((w) => w.id === h))],
  };
}

export function toggleMinimized(state: DockState, id: string): DockState {
  return { ...state, windows: state.windows.map((w) => (w.id === id ? { ...w, minimized: !w.minimized } : w)) };
}

export function closeWindow(state: DockState, id: string): DockState {
  return { windows: state.windows.filter((w) => w.id !== id), heads: state.heads.filter((h) => h !== id) };
}

// ---------------------------------------------------------------------------------------
// The store

let state: DockState | null = null;
const listeners = new Set<() => void>();

function read(): DockState {
  if (state === null) {
    try {
      state = parseDock(sessionStorage.getItem(DOCK_STORAGE_KEY));
    } catch {
      state = EMPTY;
    }
  }
  return state;
}

export const dock = {
  get: read,
  update(change: (s: DockState) => DockState): void {
    state = change(read());
    try {
      if (state.windows.length || state.heads.length) sessionStorage.setItem(DOCK_STORAGE_KEY, JSON.stringify(state));
      else sessionStorage.removeItem(DOCK_STORAGE_KEY);
    } catch {
      // Storage refused (private mode, quota): the dock still works for this page.
    }
    for (const listener of listeners) listener();
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

export function useDock(): DockState {
  return useSyncExternalStore(dock.subscribe, dock.get, () => EMPTY);
}
