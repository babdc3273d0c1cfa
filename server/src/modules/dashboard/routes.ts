import type { FastifyInstance } from "fastify";
import type { AppContext } from "../../context";
import { requireUser } from "../../auth/session";
import { dashboardSummary } from "./service";

export function dashboardRoutes(app: FastifyInstance, { db, bus }: AppContext): void {
  app.get("/v1/dashboard", async (request) => dashboardSummary(db, bus, requireUser(request).id));
}
