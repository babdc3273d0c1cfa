// The toast area: one place where short notices appear, announced to screen readers.
import * as Toast from "@radix-ui/react-toast";
import { useSyncExternalStore } from "react";
import { m } from "@/paraglide/messages.js";

const TOAST_DURATION_MS = 5000;
const TOAST_WITH_ACTION_DURATION_MS = 10_000;

/** An action offered in the notice itself, such as undoing what was just done. */
export type ToastAction = { label: string; run: () => void };
type Notice = { id: number; text: string; tone: "info" | "error"; action?: ToastAction };
let notices: Notice[] = [];
let nextId = 1;
const listeners = new Set<() => void>();
const emit = () => {
  for (const l of listeners) l();
};

export function toast(text: string, tone: Notice["tone"] = "info", action?: ToastAction): void {
  notices = [...notices, { id: nextId++, text, tone, action }];
  emit();
}

function dismiss(id: number) {
  notices = notices.filter((n) => n.id !== id);
  emit();
}

export function ToastArea() {
  const list = useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => notices,
  );
  return (
    <Toast.Provider duration={TOAST_DURATION_MS}>
      {list.map((n) => (
        <Toast.Root
          key={n.id}
          duration={n.action ? TOAST_WITH_ACTION_DURATION_MS : undefined}
          onOpenChange={(open) => !open && dismiss(n.id)}
          className={`flex items-start gap-3 rounded-xl px-4 py-3 text-sm shadow-lg ${n.tone === "error" ? "bg-red-600 text-white" : "bg-zinc-900 text-white dark:bg-zinc-100 dark:text-zinc-900"}`}
        >
          <Toast.Description className="flex-1">{n.text}</Toast.Description>
          {n.action ? (
            // A notice with an action stays a little longer, so that there is time to reach it.
            <Toast.Action altText={n.action.label} asChild>
              <button type="button" className="font-semibold underline underline-offset-2" onClick={n.action.run}>
                {n.action.label}
              </button>
            </Toast.Action>
          ) : null}
          <Toast.Close aria-label={m.toast_close()} className="font-bold">
            ×
          </Toast.Close>
        </Toast.Root>
      ))}
      <Toast.Viewport className="fixed bottom-4 right-4 z-50 flex w-[min(92vw,380px)] flex-col gap-2 outline-none" />
    </Toast.Provider>
  );
}
