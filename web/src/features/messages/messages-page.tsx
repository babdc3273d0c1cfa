// The Messages screens: the conversation list beside the open conversation on wide windows,
// one of them at a time on narrow ones (the conversation with a way back to the list).
import { useEffect } from "react";
import { getRouteApi } from "@tanstack/react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { EmptyState } from "@/components/ui";
import { sessionQueryOptions } from "@/features/session";
import { setFocusedConversation, subscribeFrames } from "@/features/realtime";
import { m } from "@/paraglide/messages.js";
import { ConversationList } from "./conversation-list";
import { applyLiveFrame } from "./live";
import { Thread } from "./thread";

const route = getRouteApi("/_authed/messages/$conversationId");

export function MessagesPage() {
  return <ChatLayout selected={null} />;
}

export function ConversationPage() {
  const { conversationId } = route.useParams();
  return <ChatLayout selected={conversationId} />;
}

function ChatLayout({ selected }: { selected: string | null }) {
  useChatLive(selected);
  return (
    <div className="-m-2 flex h-[calc(100dvh-6.5rem)] min-h-[26rem] gap-4 sm:m-0 sm:h-[calc(100dvh-8.5rem)]">
      <aside
        aria-label={m.chat_list_label()}
        className={`${selected ? "hidden md:flex" : "flex"} w-full min-w-0 flex-col overflow-hidden rounded-2xl border border-zinc-200 bg-white shadow-sm md:w-80 md:shrink-0 lg:w-96 dark:border-zinc-800 dark:bg-zinc-900`}
      >
        <ConversationList selected={selected} headingLevel={selected ? 2 : 1} />
      </aside>
      <section
        className={`${selected ? "flex" : "hidden md:flex"} min-w-0 flex-1 flex-col overflow-hidden rounded-2xl border border-zinc-200 bg-white shadow-sm dark:border-zinc-800 dark:bg-zinc-900`}
      >
        {selected ? (
          <Thread key={selected} conversationId={selected} />
        ) : (
          <div className="flex flex-1 items-center justify-center p-6">
            <EmptyState title={m.chat_pick_title()} text={m.chat_pick_text()} />
          </div>
        )}
      </section>
    </div>
  );
}

/**
 * While a chat screen is open: typing and presence frames are followed, and the server learns
 * which conversation is on screen. The outbox is the realtime part's, for the whole page.
 */
function useChatLive(selected: string | null) {
  const queryClient = useQueryClient();
  const { data: session } = useQuery(sessionQueryOptions);
  const userId = session?.me?.user.id ?? null;

  useEffect(() => {
    setFocusedConversation(selected);
    return () => setFocusedConversation(null);
  }, [selected]);

  useEffect(() => subscribeFrames((frame) => applyLiveFrame(queryClient, frame, userId)), [queryClient, userId]);
}
