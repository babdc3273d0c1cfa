import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";
import { placeholder, requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "ph-market",
  validateSearch: searchRules.phMarket,
  beforeLoad: ({ context }) => requireFeature("phPrices", context),
  component: placeholder(m.title_ph_market),
});
