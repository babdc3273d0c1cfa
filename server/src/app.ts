import http from "node:http";
import Fastify, { LogController, type RouteOptions } from "fastify";
import cors from "@fastify/cors";
import rateLimit from "@fastify/rate-limit";
import websocket from "@fastify/websocket";
import type { Config } from "./config";
import type { AppContext } from "./context";
import type { DB } from "./db/database";
import { ApiError, clientErrorHandler, installErrorHandler, sendError } from "./http/errors";
import { type App, answerSerializer, validatorCompiler } from "./http/schema";
import { createMailer, type Mailer } from "./mail/mailer";
import { EventBus } from "./modules/realtime/bus";
import { resolveSession } from "./auth/session";
import { AttemptLimiter } from "./auth/attempts";
import { authRoutes } from "./auth/routes";
import { nativeAuthRoutes } from "./auth/native";
import { meRoutes } from "./modules/me/routes";
import { metaRoutes } from "./modules/meta/routes";
import { locationRoutes } from "./modules/locations/routes";
import { catalogRoutes } from "./modules/catalog/routes";
import { CatalogIndex } from "./modules/catalog/search-index";
import { inventoryRoutes } from "./modules/inventory/routes";
import { realtimeRoutes } from "./modules/realtime/routes";
import { badgeRoutes } from "./modules/badges/routes";
import { milestoneRoutes } from "./modules/milestones/routes";
import { supportRoutes } from "./modules/support/routes";
import { conversationRoutes } from "./modules/conversations/routes";
import { offerRoutes } from "./modules/offers/routes";
import { bundleRoutes } from "./modules/bundles/routes";
import { proposalRoutes } from "./modules/proposals/routes";
import { basketRoutes } from "./modules/baskets/routes";
import { strikeRoutes } from "./modules/strikes/routes";
import { reportRoutes } from "./modules/reports/routes";
import { meetupSpotRoutes } from "./modules/meetup-spots/routes";
import { matchRoutes } from "./modules/matches/routes";
import { dashboardRoutes } from "./modules/dashboard/routes";
import { binderRoutes } from "./modules/binders/routes";
import { placeholderRoutes } from "./modules/placeholders/routes";
import { wishlistRoutes } from "./modules/wishlists/routes";
import { deckRoutes } from "./modules/decks/routes";
import { extrasRoutes } from "./modules/extras/routes";
import { friendRoutes } from "./modules/friends/routes";
import { userRoutes } from "./modules/users/routes";
import { shareRoutes } from "./modules/shares/routes";
import { challengeRoutes } from "./modules/challenges/routes";
import { scanRoutes } from "./modules/scan/routes";
import { collectionRoutes } from "./modules/collections/routes";
import { setRoutes } from "./modules/sets/routes";
import { allocationRoutes } from "./modules/allocation/routes";
import { Scheduler } from "./jobs/scheduler";
import { Notifier } from "./modules/notifications/service";
import { Deals } from "./modules/deals/service";
import { dealRoutes } from "./modules/deals/routes";
import { dealMergeRoutes } from "./modules/deal-merges/routes";
import { ratingRoutes } from "./modules/ratings/routes";
import { trackingRoutes } from "./modules/tracking/routes";
import { portfolioRoutes } from "./modules/portfolio/routes";
import { importRoutes } from "./modules/imports/routes";
import { openingRoutes } from "./modules/openings/routes";
import { gradingRoutes } from "./modules/grading/routes";
import { saleRoutes } from "./modules/sales/routes";

const HEADERS_TIMEOUT_MS = 10_000;
const KEEP_ALIVE_TIMEOUT_MS = 72_000;

// Request bodies of this API are small JSON documents; files go to dedicated upload routes.
const BODY_LIMIT_BYTES = 1024 * 1024;

/** Whether a browser origin may call the API: the program's own scheme, or a configured origin. */
export function originAllowed(origin: string, allowed: readonly string[]): boolean {
  if (/^quorvel(-global)?:\/\//i.test(origin)) return true;
  return allowed.includes(origin);
}

export async function buildApp(
  config: Config,
  db: DB,
  options: { mailer?: Mailer; onRoute?: (route: RouteOptions) => void } = {},
): Promise<{ app: App; ctx: AppContext }> {
  const fastify = Fastify({
    logger: { level: config.logLevel },
    bodyLimit: BODY_LIMIT_BYTES,
    trustProxy: config.trustedProxies.length ? config.trustedProxies : false,
    // A path that cannot be decoded or routed goes through the error handler like any other
    // failure, so that it is answered with the error envelope too.
    frameworkErrors: sendError,
    // A client that opens requests and never finishes them holds memory and a file handle
    // each; it gets the time-outs below, and only so many requests wait at once.
    serverFactory: (handler) => {
      const server = http.createServer(
        {
          requestTimeout: config.requestTimeoutMs,
          headersTimeout: Math.min(HEADERS_TIMEOUT_MS, config.requestTimeoutMs),
          // Time-outs are noticed when the connections are checked; a quarter of the limit
          // keeps the overshoot small.
          connectionsCheckingInterval: Math.min(30_000, Math.max(100, config.requestTimeoutMs / 4)),
          keepAliveTimeout: KEEP_ALIVE_TIMEOUT_MS,
        },
        handler,
      );
      server.setTimeout(config.idleTimeoutMs);
      return server;
    },
    clientErrorHandler,
    // One log line per request would drown the lines that matter (mail links, failures).
    logController: new LogController({ disableRequestLogging: config.logLevel !== "debug" }),
  });
  // Every route as declared, schemas included, for the tests that sweep the whole table.
  if (options.onRoute) fastify.addHook("onRoute", options.onRoute);
  const app: App = fastify.withTypeProvider();
  app.setValidatorCompiler(validatorCompiler);
  app.setSerializerCompiler(answerSerializer(app.log, config.strictAnswers));
  const ctx: AppContext = {
    db,
    config,
    mailer: options.mailer ?? createMailer(config, app.log),
    bus: new EventBus(),
    passwordChecks: new AttemptLimiter(config.passwordLimitPerMinute, 60_000),
    signInClients: new AttemptLimiter(config.signInClientLimitPerMinute, 60_000),
    scheduler: new Scheduler(db),
  };
  app.addHook("onClose", async () => {
    ctx.passwordChecks.close();
    ctx.signInClients.close();
  });

  installErrorHandler(app);
  await app.register(cors, {
    origin: (origin, cb) => cb(null, !origin || originAllowed(origin, config.corsOrigins)),
    methods: ["GET", "HEAD", "POST", "PUT", "PATCH", "DELETE"],
    allowedHeaders: [
      "authorization",
      "content-type",
      "idempotency-key",
      "x-quorvel-edition",
      "x-quorvel-currency",
      "x-quorvel-timezone",
    ],
    exposedHeaders: ["set-auth-token"],
    maxAge: 600,
  });
  // Limits run after body parsing, so that sign-in attempts can be counted per address, and
  // before the body is checked, so that malformed attempts count as well.
  await app.register(rateLimit, {
    global: false,
    hook: "preValidation",
    errorResponseBuilder: (_req, c) => ({ statusCode: 429, message: `retry in ${Math.ceil(c.ttl / 1000)} s` }),
  });
  await app.register(websocket, { options: { maxPayload: 64 * 1024 } });
  app.addContentTypeParser(
    "application/x-www-form-urlencoded",
    { parseAs: "string", bodyLimit: 16 * 1024 },
    (_req, body, done) => {
      done(null, Object.fromEntries(new URLSearchParams(body as string)));
    },
  );

  let pending = 0;
  app.addHook("onRequest", async (request, reply) => {
    // Socket upgrades carry no body and live on as sockets, limited by their own rules.
    if (request.headers.upgrade) return;
    pending += 1;
    let done = false;
    reply.raw.once("close", () => {
      if (!done) pending -= 1;
      done = true;
    });
    if (pending > config.maxPendingRequests) {
      reply.header("connection", "close");
      throw new ApiError(503, "busy", "the server is busy, try again shortly");
    }
  });

  app.decorateRequest("auth", null);
  app.addHook("onRequest", async (request, reply) => {
    request.auth = await resolveSession(ctx, request, reply);
  });
  // A route's access rule runs before its input is checked, so that a signed-out caller
  // learns that first, whatever it sent.
  app.addHook("preValidation", async (request) => {
    await request.routeOptions.config.access?.(request);
  });

  // A route that does no work, for health checks and as the baseline of the benchmark.
  app.get("/v1/health", async () => ({ ok: true }));

  const catalog = await CatalogIndex.load(db);
  authRoutes(app, ctx);
  nativeAuthRoutes(app, ctx);
  meRoutes(app, ctx);
  metaRoutes(app, ctx);
  locationRoutes(app, ctx);
  catalogRoutes(app, ctx, catalog);
  inventoryRoutes(app, ctx);
  realtimeRoutes(app, ctx);
  badgeRoutes(app, ctx);
  milestoneRoutes(app, ctx);
  supportRoutes(app, ctx);
  conversationRoutes(app, ctx);
  offerRoutes(app, ctx);
  bundleRoutes(app, ctx);
  proposalRoutes(app, ctx);
  basketRoutes(app, ctx);
  strikeRoutes(app, ctx);
  reportRoutes(app, ctx);
  meetupSpotRoutes(app, ctx);
  matchRoutes(app, ctx);
  dashboardRoutes(app, ctx);
  binderRoutes(app, ctx);
  placeholderRoutes(app, ctx);
  wishlistRoutes(app, ctx);
  deckRoutes(app, ctx);
  extrasRoutes(app, ctx);
  scanRoutes(app, ctx);
  collectionRoutes(app, ctx);
  setRoutes(app, ctx);
  allocationRoutes(app, ctx);
  const deals = new Deals(db, new Notifier(db, ctx.bus), ctx.bus);
  for (const [kind, handler] of deals.jobs()) ctx.scheduler.handle(kind, handler);
  dealRoutes(app, ctx, deals);
  dealMergeRoutes(app, ctx, deals);
  ratingRoutes(app, ctx, deals);
  trackingRoutes(app, ctx);
  portfolioRoutes(app, ctx);
  importRoutes(app, ctx);
  openingRoutes(app, ctx);
  gradingRoutes(app, ctx);
  friendRoutes(app, ctx);
  userRoutes(app, ctx);
  shareRoutes(app, ctx);
  challengeRoutes(app, ctx);
  saleRoutes(app, ctx);
  return { app, ctx };
}
