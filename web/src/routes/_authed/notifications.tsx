import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { notificationsQueryOptions } from "@/features/home/api";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "notifications",
  loader: ({ context }) => void context.queryClient.prefetchInfiniteQuery(notificationsQueryOptions),
  component: lazyRouteComponent(() => import("@/features/home/notifications-page"), "NotificationsPage"),
});
