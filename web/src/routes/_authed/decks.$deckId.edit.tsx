import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "decks/$deckId/edit",
  component: lazyRouteComponent(() => import("@/features/decks/deck-builder"), "EditDeckPage"),
});
