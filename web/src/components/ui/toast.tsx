// The toast area: one place where short notices appear, announced to screen readers.
import * as Toast from "@radix-ui/react-toast";
import { useSyncExternalStore } from "react";
import { m } from "@/paraglide/messages.js";

type Notice = { id: number; text: string; tone: "info" | "error" };
let notices: Notice[] = [];
let nextId = 1;
const listeners = new Set<() => void>();
const emit = () => listeners.forEach((l) => l());

export function toast(text: string, tone: Notice["tone"] = "info"): void {
  notices = [...notices, { id: nextId++, text, tone }];
  emit();
}

function dismiss(id: number) {
  notices = notices.filter((n) => n.id !== id);
  emit();
}

export function ToastArea() {
  const list = useSyncExternalStore(
    (l) => (listeners.add(l), () => listeners.delete(l)),
    () => notices,
  );
  return (
    <Toast.Provider duration={5000}>
      {list.map((n) => (
        <Toast.Root
          key={n.id}
          onOpenChange={(open) => !open && dismiss(n.id)}
          className={`flex items-start gap-3 rounded-xl px-4 py-3 text-sm shadow-lg ${n.tone === "error" ? "bg-red-600 text-white" : "bg-zinc-900 text-white dark:bg-zinc-100 dark:text-zinc-900"}`}
        >
          <Toast.Description className="flex-1">{n.text}</Toast.Description>
          <Toast.Close aria-label={m.toast_close()} className="font-bold">×</Toast.Close>
        </Toast.Root>
      ))}
      <Toast.Viewport className="fixed bottom-4 right-4 z-50 flex w-[min(92vw,380px)] flex-col gap-2 outline-none" />
    </Toast.Provider>
  );
}
