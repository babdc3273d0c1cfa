import * as Dialog from "@radix-ui/react-dialog";
import type { ReactNode } from "react";

/** A centred modal dialog; focus is trapped and restored by Radix. */
export function Modal({
  open,
  title,
  description,
  children,
  onClose,
}: {
  open: boolean;
  title: string;
  description?: string;
  children: ReactNode;
  onClose?: () => void;
}) {
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && onClose?.()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50 dark:bg-black/70" />
        <Dialog.Content
          onEscapeKeyDown={(e) => !onClose && e.preventDefault()}
          onPointerDownOutside={(e) => !onClose && e.preventDefault()}
          className="fixed left-1/2 top-1/2 z-50 max-h-[90dvh] w-[min(92vw,440px)] -translate-x-1/2 -translate-y-1/2 overflow-y-auto rounded-2xl border border-transparent bg-white p-6 shadow-xl dark:border-zinc-700 dark:bg-zinc-900"
        >
          <Dialog.Title className="font-display text-xl font-bold">{title}</Dialog.Title>
          {description ? (
            <Dialog.Description className="mt-2 text-sm text-zinc-600 dark:text-zinc-400">
              {description}
            </Dialog.Description>
          ) : null}
          <div className="mt-4">{children}</div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
