import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { Route as authedRoute } from "../_authed";
import { placeholder, requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "local",
  beforeLoad: ({ context }) => requireFeature("local", context),
  component: placeholder(m.nav_local),
});
