// Moves the open conversation into the chat dock (wide screens only), so that it stays at hand
// while the user goes on to other screens.
import { useNavigate } from "@tanstack/react-router";
import { Button } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import { dock, openWindow } from "./dock-state";

export function PopOutButton({ conversationId }: { conversationId: string }) {
  const navigate = useNavigate();
  return (
    <Button
      variant="secondary"
      className="hidden px-3 py-1.5 xl:inline-flex"
      onClick={() => {
        dock.update((s) => openWindow(s, conversationId));
        void navigate({ to: "/messages" });
      }}
    >
      {m.chat_dock_pop_out()}
    </Button>
  );
}
