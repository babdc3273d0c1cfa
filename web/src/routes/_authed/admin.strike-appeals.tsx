import { createRoute, redirect } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";
import { requireStaff } from "../guards";

// Strike appeals are a tab of the admin screen.
export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "admin/strike-appeals",
  beforeLoad: ({ context }) => {
    requireStaff(context);
    throw redirect({ to: "/admin", search: { tab: "strike-appeals" } });
  },
});
