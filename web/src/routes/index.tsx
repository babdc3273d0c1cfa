import { createRoute, lazyRouteComponent, redirect } from "@tanstack/react-router";
import { isNativeTarget } from "@/lib/native/platform";
import { Route as rootRoute } from "./__root";

export const Route = createRoute({
  getParentRoute: () => rootRoute,
  path: "/",
  // The program opens on the dashboard for a signed-in user; the browser shows the landing page.
  beforeLoad: ({ context }) => {
    if (isNativeTarget && context.me) throw redirect({ to: "/dashboard" });
  },
  component: lazyRouteComponent(() => import("@/features/landing/landing-page")),
});
