import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { Route as authedRoute } from "../_authed";
import { placeholder, requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "meta/$slug",
  beforeLoad: ({ context }) => requireFeature("phMeta", context),
  component: placeholder(m.nav_ph_meta),
});
