import { createRoute, redirect } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

// Submissions are a tab of the portfolio.
export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "submissions",
  beforeLoad: () => {
    throw redirect({ to: "/portfolio", search: { tab: "submissions" } });
  },
});
