import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";
import { placeholder, requireStaff } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "admin",
  validateSearch: searchRules.admin,
  beforeLoad: ({ context }) => requireStaff(context),
  component: placeholder(m.nav_admin),
});
