import { z } from "zod";
import type { WebSocket } from "ws";
import type { AppContext } from "../../context";
import { ApiError } from "../../http/errors";
import { randomToken, sha256 } from "../../http/util";
import type { App } from "../../http/schema";
import { activeRestriction, findUser, requireUser } from "../../auth/session";
import { EventBus } from "./bus";
import { FrameGate } from "./frame-gate";
import { AttemptLimiter } from "../../auth/attempts";
import { clientFrame, REALTIME_PATH, ticketAnswer } from "@quorvel/domain";

const TICKET_TTL_MS = 60_000;
const CLOSE_BAD_TICKET = 4401;
const CLOSE_POLICY = 1008;
// Frames waiting to be written to one socket; past this its reader is too slow to keep.
const MAX_BUFFERED_BYTES = 1024 * 1024;
const FLOOD_CLOSE_GRACE_MS = 1000;

// A missing or malformed ticket is answered on the socket, with the close code.
const socketQuery = z.object({ ticket: z.string().optional().catch(undefined) });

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
export function realtimeRoutes(app: App, ctx: AppContext): void {
  const tickets = new Map<string, Ticket>();
  const sweep = setInterval(() => {
    const now = Date.now();
    for (const [hash, t] of tickets) if (t.expiresAt <= now) tickets.delete(hash);
  }, TICKET_TTL_MS);
  sweep.unref();
  const ticketsPerUser = new AttemptLimiter(ctx.config.realtimeTicketLimitPerMinute, 60_000);
  app.addHook("onClose", async () => {
    clearInterval(sweep);
    ticketsPerUser.close();
  });

  app.post("/v1/realtime/ticket", { schema: { response: { 200: ticketAnswer } } }, async (request) => {
    const user = requireUser(request);
    // Every socket costs a subscription, presence frames and the counters; a client that
    // reconnects in a loop (or is closed for flooding and comes straight back) waits instead.
    ticketsPerUser.check(user.id);
    ticketsPerUser.spend(user.id);
    const ticket = randomToken();
    tickets.set(sha256(ticket), { userId: user.id, expiresAt: Date.now() + TICKET_TTL_MS });
    return { ticket, path: REALTIME_PATH };
  });

  app.route({
    method: "GET",
    url: REALTIME_PATH,
    schema: { querystring: socketQuery },
    // A plain request, without the upgrade, is told what this address takes.
    handler: async () => {
      throw new ApiError(426, "upgrade_required", "this address takes WebSocket connections only");
    },
    wsHandler: async (socket: WebSocket, request) => {
      const raw = request.query.ticket;
      const hash = raw === undefined ? "" : sha256(raw);
      const ticket = tickets.get(hash);
      tickets.delete(hash);
      const user = ticket && ticket.expiresAt > Date.now() ? await findUser(ctx.db, ticket.userId) : undefined;
      // The client may have gone while the user was looked up; a subscription made now would
      // never see a close event and keep the user online for good.
      if (socket.readyState !== socket.OPEN) return;
      if (!user || activeRestriction(user)) {
        socket.close(CLOSE_BAD_TICKET, "invalid ticket");
        return;
      }

      const send = (frame: object) => {
        if (socket.readyState !== socket.OPEN) return;
        // A client that does not read its frames would make the server hold them all.
        if (socket.bufferedAmount > MAX_BUFFERED_BYTES) {
          socket.terminate();
          return;
        }
        socket.send(JSON.stringify(frame));
      };
      const refuse = () => socket.close(CLOSE_BAD_TICKET, "restricted");
      const { state, unsubscribe } = ctx.bus.subscribe(user.id, send, refuse);
      // Each ping also looks the user up again: a restriction set by any means (a staff
      // action, the database) ends the socket within one ping interval, if `disconnect` did
      // not end it already.
      const ping = setInterval(() => {
        send({ type: "ping", data: {} });
        void findUser(ctx.db, user.id).then(
          (now) => {
            if (!now || activeRestriction(now)) refuse();
          },
          (err: unknown) => request.log.warn({ err }, "realtime user check failed"),
        );
      }, ctx.config.pingIntervalMs);

      const gate = new FrameGate();
      // A flooding client is told why, and nothing more it sent is read: decoding the frames
      // still in flight would cost as much as handling them. The close handshake then has
      // a moment to finish before the connection is cut.
      const closeFlooding = () => {
        if (socket.readyState !== socket.OPEN) return;
        socket.close(CLOSE_POLICY, "too many frames");
        socket.pause();
        setTimeout(() => socket.terminate(), FLOOD_CLOSE_GRACE_MS).unref();
      };
      socket.on("message", (data) => {
        const verdict = gate.take();
        if (verdict === "close") closeFlooding();
        if (verdict !== "accept") return;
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
          case "typing":
            if (gate.typing(frame.data.conversationId)) ctx.bus.clientFrame(user.id, frame.data);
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
    },
  });
}
