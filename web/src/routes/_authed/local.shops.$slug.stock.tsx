import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";
import { placeholder, requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "local/shops/$slug/stock",
  validateSearch: searchRules.month,
  beforeLoad: ({ context }) => requireFeature("local", context),
  component: placeholder(m.title_shop_stock),
});
