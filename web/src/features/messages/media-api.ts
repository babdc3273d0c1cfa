// Chat beyond text: photo uploads and photo, card and payment messages, reactions, reports
// and blocking from a conversation. Each write refreshes the conversation it touched.
import type { QueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import type { Reaction, messagePhoto, reactionAnswer } from "@quorvel/domain";
import { api, apiBase, unwrap } from "@/lib/api/client";
import { type MutationCallbacks, useWrite } from "@/lib/api/mutation";
import type { Revived } from "@/lib/api/revived";
import { getToken } from "@/lib/api/token";
import { conversationKeys, type ChatMessage } from "./api";

export type MessagePhoto = Revived<typeof messagePhoto>;

/** After a message was sent or changed: its conversation's pages, detail and the lists. */
const refreshConversation = (conversationId: string) => (queryClient: QueryClient) =>
  Promise.all([
    queryClient.invalidateQueries({ queryKey: conversationKeys.messages(conversationId) }),
    queryClient.invalidateQueries({ queryKey: conversationKeys.detail(conversationId) }),
    queryClient.invalidateQueries({ queryKey: conversationKeys.lists }),
  ]);

async function postMessage(conversationId: string, input: Record<string, unknown>): Promise<ChatMessage> {
  return unwrap(await api.conversations(conversationId).messages.post<{ message: ChatMessage }>(input)).message;
}

/** Uploads the photos one after another, then sends them as one message with an optional caption. */
export function useSendPhotosMutation(
  conversationId: string,
  callbacks: MutationCallbacks<ChatMessage, { files: File[]; body?: string }> = {},
) {
  return useWrite(
    async ({ files, body }: { files: File[]; body?: string }) => {
      const photoIds: string[] = [];
      for (const photo of files) {
        const uploaded = unwrap(
          await api.conversations(conversationId).photos.post<{ photo: MessagePhoto }>({ photo }),
        );
        photoIds.push(uploaded.photo.id);
      }
      return postMessage(conversationId, { kind: "photos", photoIds, ...(body ? { body } : {}) });
    },
    refreshConversation(conversationId),
    callbacks,
  );
}

type Reactions = Revived<typeof reactionAnswer>["reactions"];

/** Sets (or, with null, clears) the user's one reaction to a message. */
export function useReactionMutation(
  message: ChatMessage,
  callbacks: MutationCallbacks<Reactions, Reaction | null> = {},
) {
  return useWrite(
    async (emoji: Reaction | null) => {
      const node = api.messages(message.id).reaction;
      const answer = emoji
        ? await node.put<{ reactions: Reactions }>({ emoji })
        : await node.delete<{ reactions: Reactions }>();
      return unwrap(answer).reactions;
    },
    (queryClient) => queryClient.invalidateQueries({ queryKey: conversationKeys.messages(message.conversationId) }),
    callbacks,
  );
}

export function useReportMessageMutation(messageId: string, callbacks: MutationCallbacks<unknown, string> = {}) {
  return useWrite(
    async (reason: string) => unwrap(await api.messages(messageId).report.post({ reason })),
    () => Promise.resolve(),
    callbacks,
  );
}

/** Blocks or unblocks the other member; the conversation then says whether anyone may write. */
export function useBlockMutation(
  conversationId: string,
  username: string,
  callbacks: MutationCallbacks<unknown, boolean> = {},
) {
  return useWrite(
    async (block: boolean) => {
      const node = api.users(username).block;
      return unwrap(block ? await node.post({}) : await node.delete());
    },
    (queryClient) =>
      Promise.all([
        refreshConversation(conversationId)(queryClient),
        queryClient.invalidateQueries({ queryKey: ["friends"] }),
        queryClient.invalidateQueries({ queryKey: ["users"] }),
      ]),
    callbacks,
  );
}

/**
 * A chat photo as an address the page can show. Photos are only for the conversation's
 * members, so they are fetched with the session like any request and shown from memory.
 */
export function useChatPhotoUrl(conversationId: string, photoId: string, size: "thumb" | "large"): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    let objectUrl: string | null = null;
    let cancelled = false;
    const token = getToken();
    void fetch(`${apiBase()}/v1/conversations/${conversationId}/photos/${photoId}?size=${size}`, {
      headers: token ? { authorization: `Bearer ${token}` } : {},
      credentials: token ? "omit" : "include",
    })
      .then((res) => (res.ok ? res.blob() : null))
      .then((blob) => {
        if (!blob || cancelled) return;
        objectUrl = URL.createObjectURL(blob);
        setUrl(objectUrl);
      })
      .catch(() => {});
    return () => {
      cancelled = true;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [conversationId, photoId, size]);
  return url;
}
