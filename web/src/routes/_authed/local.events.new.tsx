import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";
import { placeholder, requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "local/events/new",
  validateSearch: searchRules.newEvent,
  beforeLoad: ({ context }) => requireFeature("events", context),
  component: placeholder(m.title_new_event),
});
