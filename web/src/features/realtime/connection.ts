// One realtime connection per signed-in page: a ticket over HTTP, then the WebSocket with the
// ticket in its query (a browser cannot put a bearer header on a WebSocket request). The
// connection keeps itself alive: it answers pings, treats a silent server as dead, and
// reconnects with a growing, jittered delay.
import { PING_INTERVAL_MS, REALTIME_PATH, type ClientFrame } from "@quorvel/domain";
import type { ServerFrame } from "@/lib/realtime-parts";

export type RealtimeStatus = "idle" | "connecting" | "open" | "reconnecting" | "offline" | "closed";

export type { ServerFrame } from "@/lib/realtime-parts";

/** Two missed pings plus some slack for a slow network. */
export const HEARTBEAT_DEADLINE_MS = 2 * PING_INTERVAL_MS + 5_000;
const MAX_RECONNECT_DELAY_MS = 30_000;
export const MAX_WATCHED_OFFERS = 200;

const CLOSE_STOPPED = 1000;
const CLOSE_RECONNECT = 4000;
const CLOSE_HEARTBEAT = 4001;
const CLOSE_UNAUTHORIZED = 4401;

/** min(30 s, 1 s × 2^attempt), scaled by a factor in [0.5, 1) so that clients spread out. */
export function reconnectDelay(attempt: number, random: () => number = Math.random): number {
  return Math.round(Math.min(MAX_RECONNECT_DELAY_MS, 1_000 * 2 ** attempt) * (0.5 + random() * 0.5));
}

/** `ws:` or `wss:` to match the API base, the given path, and the ticket. */
export function socketUrl(apiBase: string, ticket: string, path: string = REALTIME_PATH): string {
  const url = new URL(path, apiBase);
  url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
  url.searchParams.set("ticket", ticket);
  return url.toString();
}

export type TicketAnswer = { ok: true; ticket: string; path?: string } | { ok: false; status: number };

/** The part of a WebSocket the connection uses, so tests can drive a fake one. */
// Handlers compare as methods do, in both directions: the DOM's take `this: WebSocket` and its
// own event classes, of which the connection reads only the fields named here.
type Handler<E> = { handle(event: E): void }["handle"];

export interface SocketLike {
  readonly readyState: number;
  onopen: Handler<unknown> | null;
  onmessage: Handler<{ data: unknown }> | null;
  onclose: Handler<{ code: number; reason: string }> | null;
  onerror: Handler<unknown> | null;
  send(data: string): void;
  close(code?: number, reason?: string): void;
}

const OPEN = 1;

export type ConnectionDeps = {
  apiBase: () => string;
  fetchTicket: () => Promise<TicketAnswer>;
  openSocket: (url: string) => SocketLike;
  onFrame: (frame: ServerFrame) => void;
  onReady?: () => void;
  onStatus?: (status: RealtimeStatus) => void;
  /** The state the server should know after every (re)connection. */
  focus?: () => { conversationId: string | null; visible: boolean };
  random?: () => number;
};

export class RealtimeConnection {
  private status: RealtimeStatus = "idle";
  private socket: SocketLike | null = null;
  private attempt = 0;
  private everOpen = false;
  private stopped = false;
  private heartbeat: ReturnType<typeof setTimeout> | null = null;
  private retry: ReturnType<typeof setTimeout> | null = null;
  private watched: string[] = [];
  // Counts connection attempts: an attempt whose ticket comes back after a newer attempt
  // started (or after a stop) opens nothing.
  private generation = 0;
  private ticketPending = false;

  constructor(private readonly deps: ConnectionDeps) {}

  getStatus(): RealtimeStatus {
    return this.status;
  }

  start(): void {
    this.stopped = false;
    void this.connect();
  }

  stop(): void {
    this.stopped = true;
    this.generation += 1;
    this.ticketPending = false;
    this.clearTimers();
    const socket = this.socket;
    this.socket = null;
    socket?.close(CLOSE_STOPPED, "stopped");
    this.setStatus("closed");
  }

  /** Sends a frame while the socket is open; otherwise nothing is queued. */
  send(frame: ClientFrame): boolean {
    if (!this.socket || this.socket.readyState !== OPEN) return false;
    this.socket.send(JSON.stringify(frame));
    return true;
  }

  /** The offers on screen; the server tells us when their state changes. */
  watch(offerIds: readonly string[]): void {
    this.watched = [...new Set(offerIds)].slice(0, MAX_WATCHED_OFFERS);
    this.send({ type: "watch", offerIds: this.watched });
  }

  sendFocus(): void {
    const focus = this.deps.focus?.() ?? { conversationId: null, visible: true };
    this.send({ type: "focus", ...focus });
  }

  /** The page came back or the network returned: a waiting client should not sit out its delay. */
  reconnectNow(): void {
    if (this.stopped || this.status === "open" || this.status === "connecting") return;
    // An attempt waiting for its ticket is already the reconnect asked for; a second one
    // would open a second socket.
    if (this.ticketPending) return;
    this.attempt = 0;
    if (this.retry) clearTimeout(this.retry);
    this.retry = null;
    const old = this.socket;
    this.socket = null;
    old?.close(CLOSE_RECONNECT, "reconnect");
    void this.connect();
  }

  wentOffline(): void {
    if (this.stopped) return;
    this.setStatus("offline");
  }

  private setStatus(status: RealtimeStatus): void {
    if (this.status === status) return;
    this.status = status;
    this.deps.onStatus?.(status);
  }

  private clearTimers(): void {
    if (this.heartbeat) clearTimeout(this.heartbeat);
    if (this.retry) clearTimeout(this.retry);
    this.heartbeat = this.retry = null;
  }

  private armHeartbeat(socket: SocketLike): void {
    if (this.heartbeat) clearTimeout(this.heartbeat);
    this.heartbeat = setTimeout(() => {
      if (socket !== this.socket) return;
      this.socket = null;
      socket.close(CLOSE_HEARTBEAT, "heartbeat missed");
      this.scheduleReconnect();
    }, HEARTBEAT_DEADLINE_MS);
  }

  private async connect(): Promise<void> {
    if (this.stopped) return;
    const generation = ++this.generation;
    this.setStatus(this.everOpen ? "reconnecting" : "connecting");
    let answer: TicketAnswer;
    this.ticketPending = true;
    try {
      answer = await this.deps.fetchTicket();
    } catch {
      answer = { ok: false, status: 0 };
    } finally {
      if (generation === this.generation) this.ticketPending = false;
    }
    if (this.stopped || generation !== this.generation) return;
    if (!answer.ok) {
      // The session has ended; the session expiry handling takes the user to sign-in.
      if (answer.status === 401) this.stop();
      else this.scheduleReconnect();
      return;
    }
    let socket: SocketLike;
    try {
      socket = this.deps.openSocket(socketUrl(this.deps.apiBase(), answer.ticket, answer.path));
    } catch {
      this.scheduleReconnect();
      return;
    }
    // Exactly one socket at any time: whatever was there before is closed first.
    const previous = this.socket;
    this.socket = socket;
    previous?.close(CLOSE_RECONNECT, "reconnect");
    socket.onopen = () => {
      if (socket === this.socket) this.armHeartbeat(socket);
    };
    socket.onmessage = (event) => {
      if (socket !== this.socket) return;
      this.armHeartbeat(socket);
      let frame: ServerFrame;
      try {
        frame = JSON.parse(String(event.data)) as ServerFrame;
      } catch {
        return;
      }
      if (!frame || typeof frame.type !== "string") return;
      this.handle(frame);
    };
    socket.onclose = (event) => {
      // A socket we already replaced or closed ourselves reports nothing new.
      if (socket !== this.socket) return;
      this.socket = null;
      if (this.heartbeat) clearTimeout(this.heartbeat);
      if (event.code === CLOSE_UNAUTHORIZED) this.stop();
      else this.scheduleReconnect();
    };
    socket.onerror = () => {
      // A close event always follows; reconnecting is decided there.
    };
  }

  private handle(frame: ServerFrame): void {
    if (frame.type === "ping") {
      this.send({ type: "pong" });
      return;
    }
    if (frame.type === "ready") {
      this.attempt = 0;
      this.everOpen = true;
      this.setStatus("open");
      this.sendFocus();
      if (this.watched.length) this.send({ type: "watch", offerIds: this.watched });
      this.deps.onReady?.();
      return;
    }
    try {
      this.deps.onFrame({ ...frame, data: frame.data && typeof frame.data === "object" ? frame.data : {} });
    } catch (error) {
      console.error("[realtime] handler failed", error);
    }
  }

  private scheduleReconnect(): void {
    if (this.stopped || this.retry) return;
    if (this.status !== "offline") this.setStatus("reconnecting");
    const delay = reconnectDelay(this.attempt, this.deps.random);
    this.retry = setTimeout(() => {
      this.retry = null;
      this.attempt += 1;
      void this.connect();
    }, delay);
  }
}
