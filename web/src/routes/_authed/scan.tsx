import { createRoute, redirect } from "@tanstack/react-router";
import { isNativeMobile } from "@/lib/native/platform";
import { m } from "@/paraglide/messages.js";
import { Route as authedRoute } from "../_authed";
import { placeholder } from "../guards";
import { searchRules } from "../search";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "scan",
  validateSearch: searchRules.scan,
  // Scanning one card needs a phone's camera; elsewhere the bulk scan takes its place.
  beforeLoad: ({ search }) => {
    if (!isNativeMobile())
      throw redirect({ to: "/scan/bulk", search: search.binderId ? { binderId: search.binderId } : {} });
  },
  component: placeholder(m.title_scan),
});
