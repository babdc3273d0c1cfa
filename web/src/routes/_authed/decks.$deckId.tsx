import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "decks/$deckId",
  component: lazyRouteComponent(() => import("@/features/decks/decks-page"), "DeckPage"),
});
