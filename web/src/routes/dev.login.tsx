import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as rootRoute } from "./__root";
import { searchRules } from "./search";

export const Route = createRoute({
  getParentRoute: () => rootRoute,
  path: "dev/login",
  validateSearch: searchRules.devLogin,
  component: lazyRouteComponent(() => import("@/features/auth/sign-in-route"), "DevLoginRoute"),
});
