// The root loading step: theme, session and meta record, read in parallel before any screen.
import { queryOptions, type QueryClient } from "@tanstack/react-query";
import type { MeRecord, MetaRecord } from "@quorvel/domain";
import { restriction as restrictionSchema, type Restriction } from "@quorvel/domain";
import { api, errorCode } from "@/lib/api/client";
import { getToken } from "@/lib/api/token";
import { isApp, isNativeTarget } from "@/lib/native/platform";
import { loadOffline } from "@/lib/offline/lazy";
import { metaQueryOptions } from "@/lib/meta";
import { readTheme, type Theme } from "@/lib/theme";

export type Session = { me: MeRecord | null; restriction: Restriction | null };
export type RootContext = Session & { theme: Theme; meta: MetaRecord };

// The last session the server confirmed in this page load; a network failure keeps it.
let lastFresh: Session = { me: null, restriction: null };

export function restrictionFrom(value: unknown): Restriction | null {
  const inner = (value as { error?: { details?: unknown } } | null)?.error;
  const candidates = [inner?.details, (inner?.details as { restriction?: unknown } | undefined)?.restriction, inner];
  for (const candidate of candidates) {
    const parsed = restrictionSchema.safeParse(candidate);
    if (parsed.success) return parsed.data;
  }
  return { kind: "ban", reason: null, note: null };
}

export async function fetchSession(): Promise<Session> {
  // The bootstrap page is prerendered at build time, where no session exists.
  if (import.meta.env.SSR) return { me: null, restriction: null };
  const session = await readSession();
  // In the app the offline layer keeps answers and queued changes per user. Offline, the
  // session read above was answered from the saved copy, so the saved user comes back.
  if (isApp()) void loadOffline().then(({ pageOffline }) => pageOffline().setUser(session.me?.user.id ?? null));
  return session;
}

async function readSession(): Promise<Session> {
  if (isNativeTarget && !getToken()) {
    lastFresh = { me: null, restriction: null };
    return lastFresh;
  }
  const result = await api.me.get<MeRecord>();
  if (!result.error) {
    lastFresh = { me: result.data, restriction: null };
    return lastFresh;
  }
  const { status, value } = result.error;
  if (status === 403 && errorCode(value) === "user_banned") {
    lastFresh = { me: null, restriction: restrictionFrom(value) };
    return lastFresh;
  }
  if (status === 401 || status === 403) {
    lastFresh = { me: null, restriction: null };
    return lastFresh;
  }
  return lastFresh;
}

export const sessionQueryOptions = queryOptions({
  queryKey: ["me"],
  queryFn: fetchSession,
  staleTime: 30_000,
  retry: false,
});

export async function loadRootContext(queryClient: QueryClient): Promise<RootContext> {
  const [session, meta] = await Promise.all([
    queryClient.fetchQuery(sessionQueryOptions),
    queryClient.ensureQueryData(metaQueryOptions),
  ]);
  return { theme: readTheme(), ...session, meta };
}

export function resetSessionForTests(): void {
  lastFresh = { me: null, restriction: null };
}
