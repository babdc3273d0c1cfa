import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { Route as authedRoute } from "../_authed";
import { placeholder } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "u/$username",
  component: placeholder(m.title_profile),
});
