import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";
import { placeholder } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "scan/bulk",
  validateSearch: searchRules.scan,
  component: placeholder(m.title_bulk_scan),
});
