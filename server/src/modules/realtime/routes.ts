import type { FastifyInstance } from "fastify";
import type { WebSocket } from "ws";
import type { AppContext } from "../../context";
import { randomToken, sha256 } from "../../http/util";
import { activeRestriction, requireUser } from "../../auth/session";
import { EventBus } from "./bus";
import { clientFrame, REALTIME_PATH } from "@quorvel/domain";

const TICKET_TTL_MS = 60_000;
const CLOSE_BAD_TICKET = 4401;

interface Ticket {
  userId: string;
  expiresAt: number;
}

/**
 * The realtime channel. A signed-in client first asks for a ticket over HTTP (where its
 * bearer token is checked), then opens the socket with the ticket in the query: browsers
 * cannot put headers on a WebSocket request. Tickets are single-use and short-lived, and
 * kept only as hashes.
 */
export function realtimeRoutes(app: FastifyInstance, ctx: AppContext): void {
  const tickets = new Map<string, Ticket>();
  const sweep = setInterval(() => {
    const now = Date.now();
    for (const [hash, t] of tickets) if (t.expiresAt <= now) tickets.delete(hash);
  }, TICKET_TTL_MS);
  sweep.unref();
  app.addHook("onClose", async () => clearInterval(sweep));

  app.post("/v1/realtime/ticket", async (request) => {
    const user = requireUser(request);
    const ticket = randomToken();
    tickets.set(sha256(ticket), { userId: user.id, expiresAt: Date.now() + TICKET_TTL_MS });
    return { ticket, path: REALTIME_PATH };
  });

  app.get(REALTIME_PATH, { websocket: true }, async (socket: WebSocket, request) => {
    const raw = (request.query as { ticket?: unknown }).ticket;
    const hash = typeof raw === "string" ? sha256(raw) : "";
    const ticket = tickets.get(hash);
    tickets.delete(hash);
    const user =
      ticket && ticket.expiresAt > Date.now()
        ? await ctx.db.selectFrom("users").selectAll().where("id", "=", ticket.userId).executeTakeFirst()
        : undefined;
    if (!user || activeRestriction(user)) {
      socket.close(CLOSE_BAD_TICKET, "invalid ticket");
      return;
    }

    const send = (frame: object) => {
      if (socket.readyState === socket.OPEN) socket.send(JSON.stringify(frame));
    };
    const { state, unsubscribe } = ctx.bus.subscribe(user.id, send);
    const ping = setInterval(() => send({ type: "ping", data: {} }), ctx.config.pingIntervalMs);

    socket.on("message", (data) => {
      let parsed: unknown;
      try {
        parsed = JSON.parse(String(data));
      } catch {
        return;
      }
      const frame = clientFrame.safeParse(parsed);
      if (!frame.success) return;
      switch (frame.data.type) {
        case "focus":
          state.focus = { conversationId: frame.data.conversationId, visible: frame.data.visible };
          break;
        case "watch":
          EventBus.watch(state, frame.data.offerIds);
          break;
        default:
          // Typing and delivery frames belong to the conversations family.
          ctx.bus.clientFrame(user.id, frame.data);
          break;
      }
    });
    socket.on("close", () => {
      clearInterval(ping);
      unsubscribe();
    });

    send({ type: "ready", data: {} });
    send({ type: "unread.count", data: await ctx.bus.unreadCounts(user.id) });
  });
}
