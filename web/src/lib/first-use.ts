// First-use dialogs (username, birthday, edition notice, app introduction, celebrations) take
// turns: at most one is open, and once one closes the next waits until the user has moved to
// another screen, so that a new collector is not met by a row of modals.
import { useEffect, useSyncExternalStore } from "react";
import { useRouterState } from "@tanstack/react-router";

/** The dialogs in the order they get their turn; the username comes first because nothing works without it. */
export const FIRST_USE_ORDER = ["username", "birthday", "edition", "native", "celebration"] as const;
export type FirstUseDialog = (typeof FIRST_USE_ORDER)[number];

type State = { wanting: ReadonlySet<FirstUseDialog>; open: FirstUseDialog | null; restingOn: string | null };

/** The turn-taking as a pure store, so that it can be tested without React. */
export function createTurns(path: () => string) {
  let state: State = { wanting: new Set(), open: null, restingOn: null };
  const listeners = new Set<() => void>();
  const set = (next: State) => {
    let { open, restingOn } = next;
    // The open dialog closed: the screen it closed on shows no other.
    if (open !== null && !next.wanting.has(open)) {
      open = null;
      restingOn = path();
    }
    const resting = restingOn !== null && restingOn === path();
    // The username is required before anything else works, so it never waits for another screen.
    if (open === null && (!resting || next.wanting.has("username")))
      open = FIRST_USE_ORDER.find((d) => next.wanting.has(d)) ?? null;
    state = { wanting: next.wanting, open, restingOn };
    for (const l of listeners) l();
  };
  return {
    want(dialog: FirstUseDialog, wanted: boolean) {
      if (state.wanting.has(dialog) === wanted) return;
      const wanting = new Set(state.wanting);
      if (wanted) wanting.add(dialog);
      else wanting.delete(dialog);
      set({ ...state, wanting });
    },
    /** The user moved to another screen: the next dialog may open. */
    moved() {
      if (state.restingOn !== null && state.restingOn !== path()) set({ ...state, restingOn: null });
    },
    open: () => state.open,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const turns = createTurns(() => window.location.pathname);

/**
 * Whether `dialog`, which wants to be shown while `wanted` is true, may show now. It keeps its
 * turn until it no longer wants it.
 */
export function useFirstUseTurn(dialog: FirstUseDialog, wanted: boolean): boolean {
  const pathname = useRouterState({ select: (s) => s.location.pathname });
  useEffect(() => {
    turns.want(dialog, wanted);
  }, [dialog, wanted]);
  useEffect(() => () => turns.want(dialog, false), [dialog]);
  useEffect(() => {
    if (pathname) turns.moved();
  }, [pathname]);
  const open = useSyncExternalStore(turns.subscribe, turns.open);
  return wanted && open === dialog;
}
