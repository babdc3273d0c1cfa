import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { Route as authedRoute } from "../_authed";
import { placeholder } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "decks/new",
  component: placeholder(m.title_new_deck),
});
