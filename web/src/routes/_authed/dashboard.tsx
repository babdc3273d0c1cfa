import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { dashboardQueryOptions } from "@/features/home/api";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "dashboard",
  // Started beside the screen's code rather than awaited, so that the skeleton shows at once.
  loader: ({ context }) => void context.queryClient.prefetchQuery(dashboardQueryOptions),
  component: lazyRouteComponent(() => import("@/features/home/dashboard-page"), "DashboardPage"),
});
