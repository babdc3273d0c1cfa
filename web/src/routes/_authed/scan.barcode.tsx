import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "scan/barcode",
  component: lazyRouteComponent(() => import("@/features/scan/barcode-scan-page"), "BarcodeScanPage"),
});
