import { useEffect } from "react";
import { useQuery } from "@tanstack/react-query";
import { useRouterState } from "@tanstack/react-router";
import { forgetReferral, readReferral, rememberReferral } from "@/lib/referral";
import { sessionQueryOptions } from "@/features/session";
import { api, errorCode, type ApiResult } from "@/lib/api/client";

/** Sends a stored referral tag once; it stays only when the request never reached the server. */
export async function sendReferral(
  post: (tag: string) => Promise<ApiResult<unknown>> = (tag) => api.me.referral.post({ tag }),
): Promise<void> {
  const tag = readReferral();
  if (!tag) return;
  const result = await post(tag);
  if (result.error && errorCode(result.error.value) === "network") return;
  forgetReferral();
}

export function ReferralRecorder() {
  const ref = useRouterState({ select: (s) => (s.location.search as Record<string, unknown>).ref });
  const { data: session } = useQuery(sessionQueryOptions);
  const signedIn = session?.me != null;
  useEffect(() => {
    if (ref !== undefined) rememberReferral(typeof ref === "number" ? String(ref) : ref);
  }, [ref]);
  useEffect(() => {
    if (signedIn) void sendReferral();
  }, [signedIn]);
  return null;
}
