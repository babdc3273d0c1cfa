// Reads and writes of the home screens: the dashboard summary, the badges and the
// notifications, cached under their families so that other screens can refresh them.
import { infiniteQueryOptions, queryOptions, type QueryClient } from "@tanstack/react-query";
import { api, unwrap } from "@/lib/api/client";
import type { Revived } from "@/lib/api/revived";
import { notificationsUnreadKey } from "@/features/realtime";
import type { dashboardSummary, earnedBadge, notificationPage, notificationRecord, valueChange } from "@quorvel/domain";

export type ValueChange = Revived<typeof valueChange>;
export type EarnedBadge = Revived<typeof earnedBadge>;
export type DashboardSummary = Revived<typeof dashboardSummary>;
export type NotificationRecord = Revived<typeof notificationRecord>;
export type NotificationPage = Revived<typeof notificationPage>;

export const homeKeys = {
  dashboard: ["dashboard"] as const,
  badges: ["badges", "list"] as const,
  notifications: ["notifications", "list"] as const,
};

export const dashboardQueryOptions = queryOptions({
  queryKey: homeKeys.dashboard,
  // Other screens change what the summary counts without refreshing it, so a visit reads it
  // afresh; the few seconds only spare the request right after the route loader's.
  staleTime: 5_000,
  queryFn: async () => unwrap(await api.dashboard.get<DashboardSummary>()),
});

export const badgesQueryOptions = queryOptions({
  queryKey: homeKeys.badges,
  staleTime: 5_000,
  queryFn: async () => unwrap(await api.badges.get<{ items: EarnedBadge[] }>()).items,
});

export const NOTIFICATIONS_PAGE = 30;

export const notificationsQueryOptions = infiniteQueryOptions({
  queryKey: homeKeys.notifications,
  queryFn: async ({ pageParam }) =>
    unwrap(
      await api.me.notifications.get<NotificationPage>({ query: { cursor: pageParam, limit: NOTIFICATIONS_PAGE } }),
    ),
  initialPageParam: undefined as string | undefined,
  getNextPageParam: (last) => last.nextCursor ?? undefined,
});

/** Marks the given badges seen; the celebrations and the badge list read the change afresh. */
export async function markBadgesSeen(queryClient: QueryClient, ids: string[]): Promise<void> {
  if (!ids.length) return;
  unwrap(await api.badges.seen.post({ ids }));
  await queryClient.invalidateQueries({ queryKey: ["badges"] });
}

/**
 * Marks every notification read (or only the given ones). The header counter drops at once
 * and is then confirmed by the server, together with the list and the dashboard.
 */
export async function markNotificationsRead(queryClient: QueryClient, ids?: string[]): Promise<number> {
  const answer = unwrap(await api.me.notifications.read.post<{ updated: number }>(ids ? { ids } : {}));
  const now = new Date();
  queryClient.setQueryData<{ pages: NotificationPage[]; pageParams: unknown[] }>(
    homeKeys.notifications,
    (old) =>
      old && {
        ...old,
        pages: old.pages.map((page) => ({
          ...page,
          items: page.items.map((n) => (n.readAt || (ids && !ids.includes(n.id)) ? n : { ...n, readAt: now })),
        })),
      },
  );
  if (!ids) queryClient.setQueryData(notificationsUnreadKey, 0);
  await Promise.all([
    queryClient.invalidateQueries({ queryKey: notificationsUnreadKey }),
    queryClient.invalidateQueries({ queryKey: homeKeys.dashboard }),
  ]);
  return answer?.updated ?? 0;
}
