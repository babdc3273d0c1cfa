import path from "node:path";
import { fileURLToPath } from "node:url";
import { DEFAULT_PICTURE_HOST } from "./modules/catalog/views";

const serverRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

export interface Config {
  host: string;
  port: number;
  dataDir: string;
  /** A PostgreSQL connection URL; without one the server keeps SQLite in the data folder. */
  databaseUrl: string | null;
  catalogDir: string;
  /** Origin (and optional path) that serves card pictures and set symbols, in the asset host's layout. */
  pictureHost: string;
  seedDemo: boolean;
  /** Origins allowed to call the API from a browser context besides the program's own scheme. */
  corsOrigins: string[];
  /** Public address of the web client, used in links inside e-mails. */
  publicWebUrl: string;
  /** Address of this server as seen by a browser, used for native sign-in pages. */
  publicApiUrl: string;
  tokenRotateSeconds: number;
  tokenGraceSeconds: number;
  sessionDays: number;
  pingIntervalMs: number;
  smtpUrl: string | null;
  mailFrom: string;
  signInLimitPerMinute: number;
  /** Failed sign-ins per client address and minute, whatever accounts they try. */
  signInClientLimitPerMinute: number;
  /** Wrong passwords per account and minute, over every route that checks one. */
  passwordLimitPerMinute: number;
  /** Sign-ups and mail-sending requests per client address and minute. */
  mailLimitPerMinute: number;
  /** Realtime tickets per user and minute: a client reconnecting in a loop is slowed to this. */
  realtimeTicketLimitPerMinute: number;
  /** How long a client may take to send a whole request, headers and body. */
  requestTimeoutMs: number;
  /**
   * Proxies whose X-Forwarded-For is believed (addresses, CIDR ranges, or `loopback`,
   * `linklocal`, `uniquelocal`); without any, the client address is the connection's, so that
   * nobody can choose their own address for the per-client limits.
   */
  trustedProxies: string[];
  /** How long a connection may stay silent before it is closed. */
  idleTimeoutMs: number;
  /** Requests received but not yet answered; more are refused at once with 503. */
  maxPendingRequests: number;
  logLevel: string;
  /** Answers that do not match their schema fail the request (the contract tests) instead of being logged. */
  strictAnswers: boolean;
}

// The desktop program serves the client from its own scheme; the rest are the browser
// development and preview servers.
const DEFAULT_CORS_ORIGINS = [
  "quorvel-app://localhost",
  "http://localhost:5173",
  "http://127.0.0.1:5173",
  "http://localhost:4173",
  "http://127.0.0.1:4173",
];

function intFrom(value: string | undefined, fallback: number): number {
  if (value === undefined || value === "") return fallback;
  const n = Number(value);
  if (!Number.isFinite(n) || n < 0) throw new Error(`not a non-negative number: ${value}`);
  return n;
}

function pictureHostFrom(value: string | undefined): string {
  if (!value) return DEFAULT_PICTURE_HOST;
  const url = URL.canParse(value) ? new URL(value) : null;
  if (!url || !/^https?:$/.test(url.protocol) || url.search || url.hash || url.username)
    throw new Error(`QUORVEL_PICTURE_HOST is not a web address without query: ${value}`);
  return value.replace(/\/+$/, "");
}

export function loadConfig(env: NodeJS.ProcessEnv = process.env): Config {
  const port = intFrom(env.PORT, 8787);
  return {
    host: env.HOST ?? "127.0.0.1",
    port,
    dataDir: path.resolve(env.QUORVEL_DATA_DIR ?? path.join(serverRoot, ".data")),
    databaseUrl: env.QUORVEL_DATABASE_URL || null,
    catalogDir: path.resolve(env.QUORVEL_CATALOG_DIR ?? path.join(serverRoot, "seed-data", "catalog")),
    pictureHost: pictureHostFrom(env.QUORVEL_PICTURE_HOST),
    seedDemo: env.QUORVEL_SEED_DEMO === "1",
    corsOrigins: env.QUORVEL_CORS_ORIGINS
      ? env.QUORVEL_CORS_ORIGINS.split(",")
          .map((s) => s.trim())
          .filter(Boolean)
      : DEFAULT_CORS_ORIGINS,
    publicWebUrl: env.QUORVEL_PUBLIC_WEB_URL ?? "http://127.0.0.1:5173",
    publicApiUrl: env.QUORVEL_PUBLIC_API_URL ?? `http://127.0.0.1:${port}`,
    tokenRotateSeconds: intFrom(env.QUORVEL_TOKEN_ROTATE_SECONDS, 24 * 3600),
    tokenGraceSeconds: intFrom(env.QUORVEL_TOKEN_GRACE_SECONDS, 60),
    sessionDays: intFrom(env.QUORVEL_SESSION_DAYS, 30),
    pingIntervalMs: intFrom(env.QUORVEL_PING_MS, 25_000),
    smtpUrl: env.QUORVEL_SMTP_URL || null,
    mailFrom: env.QUORVEL_MAIL_FROM ?? "Quorvel <no-reply@quorvel.app>",
    signInLimitPerMinute: intFrom(env.QUORVEL_SIGNIN_LIMIT, 10),
    mailLimitPerMinute: intFrom(env.QUORVEL_MAIL_LIMIT, 5),
    signInClientLimitPerMinute: intFrom(env.QUORVEL_SIGNIN_CLIENT_LIMIT, 30),
    passwordLimitPerMinute: intFrom(env.QUORVEL_PASSWORD_LIMIT, 10),
    realtimeTicketLimitPerMinute: intFrom(env.QUORVEL_REALTIME_TICKET_LIMIT, 60),
    requestTimeoutMs: intFrom(env.QUORVEL_REQUEST_TIMEOUT_MS, 30_000),
    idleTimeoutMs: intFrom(env.QUORVEL_IDLE_TIMEOUT_MS, 60_000),
    trustedProxies: (env.QUORVEL_TRUSTED_PROXIES ?? "")
      .split(",")
      .map((p) => p.trim())
      .filter(Boolean),
    maxPendingRequests: intFrom(env.QUORVEL_MAX_PENDING_REQUESTS, 256),
    logLevel: env.LOG_LEVEL ?? "info",
    strictAnswers: env.QUORVEL_STRICT_ANSWERS === "1",
  };
}
