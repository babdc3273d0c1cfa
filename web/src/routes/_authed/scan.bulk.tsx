import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "scan/bulk",
  validateSearch: searchRules.scan,
  component: lazyRouteComponent(() => import("@/features/scan/bulk-scan-page"), "BulkScanPage"),
});
