import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";
import { placeholder } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "friends",
  validateSearch: searchRules.friends,
  component: placeholder(m.nav_friends),
});
