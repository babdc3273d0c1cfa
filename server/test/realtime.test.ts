import WebSocket from "ws";
import { describe, expect, it } from "vitest";
import { api, baseUrl, restrict, signUp } from "./helpers";

interface Frame {
  type: string;
  data: unknown;
}

interface Opened {
  socket: WebSocket;
  frames: Frame[];
  closed: Promise<{ code: number; reason: string }>;
  next(type: string): Promise<Frame>;
}

function open(path: string): Opened {
  const socket = new WebSocket(baseUrl().replace(/^http/, "ws") + path);
  const frames: Frame[] = [];
  const waiters: Array<{ type: string; resolve: (f: Frame) => void }> = [];
  socket.on("message", (data) => {
    const frame: Frame = JSON.parse(String(data));
    frames.push(frame);
    for (const w of waiters.filter((w) => w.type === frame.type)) {
      waiters.splice(waiters.indexOf(w), 1);
      w.resolve(frame);
    }
  });
  const closed = new Promise<{ code: number; reason: string }>((resolve) =>
    socket.on("close", (code, reason) => resolve({ code, reason: String(reason) })),
  );
  return {
    socket,
    frames,
    closed,
    next: (type) => {
      const seen = frames.find((f) => f.type === type);
      if (seen) {
        frames.splice(frames.indexOf(seen), 1);
        return Promise.resolve(seen);
      }
      return new Promise((resolve) => waiters.push({ type, resolve }));
    },
  };
}

describe("realtime channel", () => {
  it("needs a session for a ticket", async () => {
    const res = await api("/v1/realtime/ticket", { body: {} });
    expect(res.status).toBe(401);
  });

  it("greets with ready and the unread counts, then pings and takes pongs", async () => {
    const user = await signUp();
    const { body } = await api("/v1/realtime/ticket", { token: user.token, body: {} });
    expect(body.path).toBe("/v1/realtime");
    const conn = open(`${body.path}?ticket=${body.ticket}`);
    expect((await conn.next("ready")).type).toBe("ready");
    expect((await conn.next("unread.count")).data).toEqual({ notifications: 0, conversations: 0 });
    // The test server pings every 300 ms instead of every 25 s.
    await conn.next("ping");
    conn.socket.send(JSON.stringify({ type: "pong" }));
    conn.socket.send("not json");
    conn.socket.send(JSON.stringify({ type: "watch", offerIds: ["a", "a", "b"] }));
    await conn.next("ping");
    expect(conn.socket.readyState).toBe(WebSocket.OPEN);
    conn.socket.close(1000, "stopped");
    await conn.closed;
  });

  it("slows a client that keeps asking for tickets, and nobody else", async () => {
    const [looping, other] = [await signUp(), await signUp()];
    const ticket = (user: typeof looping) => api("/v1/realtime/ticket", { token: user.token, body: {} });
    // The server's default budget is sixty tickets a minute per user.
    for (let i = 0; i < 60; i++) expect((await ticket(looping)).status).toBe(200);
    const refused = await ticket(looping);
    expect(refused.status).toBe(429);
    expect(refused.body.error.code).toBe("rate_limited");
    expect((await ticket(other)).status).toBe(200);
  });

  it("closes a socket that keeps flooding it with frames, readable or not", async () => {
    const user = await signUp();
    const { body } = await api("/v1/realtime/ticket", { token: user.token, body: {} });
    const conn = open(`${body.path}?ticket=${body.ticket}`);
    await conn.next("ready");
    for (let i = 0; i < 500; i++) conn.socket.send(i % 2 ? "not json" : JSON.stringify({ type: "pong" }));
    expect((await conn.closed).code).toBe(1008);
  });

  it.each([
    ["a ban", "ban", null],
    ["a suspension", "suspension", "2099-01-01T00:00:00.000Z"],
  ] as const)("closes an open socket with 4401 on %s", async (_name, kind, until) => {
    const user = await signUp();
    const { body } = await api("/v1/realtime/ticket", { token: user.token, body: {} });
    const conn = open(`${body.path}?ticket=${body.ticket}`);
    await conn.next("ready");
    await restrict(user.id, kind, until);
    expect((await conn.closed).code).toBe(4401);
  });

  it.each([
    ["a made-up ticket", async () => "made-up-ticket"],
    ["no ticket", async () => null],
    [
      "a ticket used twice",
      async () => {
        const user = await signUp();
        const { body } = await api("/v1/realtime/ticket", { token: user.token, body: {} });
        const first = open(`/v1/realtime?ticket=${body.ticket}`);
        await first.next("ready");
        first.socket.close();
        return body.ticket as string;
      },
    ],
  ])("closes with 4401 for %s", async (_name, ticket) => {
    const t = await ticket();
    const conn = open(t === null ? "/v1/realtime" : `/v1/realtime?ticket=${t}`);
    const closed = await conn.closed;
    expect(closed.code).toBe(4401);
    expect(conn.frames.find((f) => f.type === "ready")).toBeUndefined();
  });
});
