import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "import",
  component: lazyRouteComponent(() => import("@/features/imports/import-page"), "ImportPage"),
});
