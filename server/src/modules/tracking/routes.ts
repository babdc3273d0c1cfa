import { courierDetectInput, courierDetection } from "@quorvel/domain";
import { requireUser } from "../../auth/session";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { detectCouriers } from "./couriers";

/** Which courier a tracking number belongs to, so the shipping dialog can pick it. */
export function trackingRoutes(app: App, _ctx: AppContext): void {
  app.post(
    "/v1/tracking/detect",
    { config: { access: requireUser }, schema: { body: courierDetectInput, response: { 200: courierDetection } } },
    (request) => ({ couriers: detectCouriers(request.body.trackingNumber) }),
  );
}
