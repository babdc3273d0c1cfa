import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { Route as authedRoute } from "../_authed";
import { placeholder, requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "matches",
  beforeLoad: ({ context }) => requireFeature("board", context),
  component: placeholder(m.nav_matches),
});
