import type { Config } from "./config";
import type { DB } from "./db/database";
import type { Mailer } from "./mail/mailer";
import type { EventBus } from "./modules/realtime/bus";
import type { AttemptLimiter } from "./auth/attempts";
import type { SessionTable, UserTable } from "./db/schema";
import type { Scheduler } from "./jobs/scheduler";

export interface AppContext {
  db: DB;
  config: Config;
  mailer: Mailer;
  bus: EventBus;
  /** Wrong password checks per account, shared by every route that asks for a password. */
  passwordChecks: AttemptLimiter;
  /** Failed sign-ins per client address, across the accounts it tries. */
  signInClients: AttemptLimiter;
  /** Durable timers (deadlines, reminders) that the families schedule and handle. */
  scheduler: Scheduler;
  /** Set by the catalogue family: drops what it keeps in memory after the catalogue or prices change. */
  catalog?: { invalidate(): void };
}

export interface Auth {
  user: UserTable;
  session: SessionTable;
}

declare module "fastify" {
  interface FastifyRequest {
    auth: Auth | null;
  }
  interface FastifyContextConfig {
    /** Who may call the route, checked before its input (it throws the error answer). */
    access?: (request: FastifyRequest) => unknown;
  }
}
