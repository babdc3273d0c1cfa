import { createRoute, redirect } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

// The old address of the first steps after sign-up.
export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "onboarding",
  beforeLoad: () => {
    throw redirect({ to: "/dashboard" });
  },
});
