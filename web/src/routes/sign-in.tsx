import { createRoute, lazyRouteComponent, redirect } from "@tanstack/react-router";
import { Route as rootRoute } from "./__root";
import { searchRules } from "./search";

export const Route = createRoute({
  getParentRoute: () => rootRoute,
  path: "sign-in",
  validateSearch: searchRules.signIn,
  beforeLoad: ({ context, search }) => {
    if (context.me) throw redirect({ to: search.redirect ?? "/dashboard" });
  },
  component: lazyRouteComponent(() => import("@/features/auth/sign-in-route"), "SignInRoute"),
});
