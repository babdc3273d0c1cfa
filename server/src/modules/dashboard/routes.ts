import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import { dashboardSummary as dashboardAnswer } from "@quorvel/domain";
import { dashboardSummary } from "./service";

export function dashboardRoutes(app: App, { db, bus }: AppContext): void {
  app.get("/v1/dashboard", { schema: { response: { 200: dashboardAnswer } } }, async (request) =>
    dashboardSummary(db, bus, requireUser(request).id),
  );
}
