import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "messages",
  beforeLoad: ({ context }) => requireFeature("chat", context),
  component: lazyRouteComponent(() => import("@/features/messages/messages-page"), "MessagesPage"),
});
