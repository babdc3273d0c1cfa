import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { Route as authedRoute } from "../_authed";
import { placeholder, requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "local/events/$eventId",
  beforeLoad: ({ context }) => requireFeature("events", context),
  component: placeholder(m.title_event),
});
