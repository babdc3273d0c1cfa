import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";
import { placeholder } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "extras",
  validateSearch: searchRules.extras,
  component: placeholder(m.title_extras),
});
