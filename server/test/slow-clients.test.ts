import net from "node:net";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { api } from "./helpers";
import { startServer, type RunningServer } from "./server";

// A server of its own with a short request time-out and room for two unanswered requests.
let server: RunningServer;
beforeAll(async () => {
  server = await startServer(
    { QUORVEL_REQUEST_TIMEOUT_MS: "1500", QUORVEL_MAX_PENDING_REQUESTS: "2", QUORVEL_MAIL_LIMIT: "100000" },
    inject("dataDir"),
  );
});
afterAll(() => server.stop());

/** Sends the headers of a JSON POST and part of its body, and collects what comes back. */
function unfinishedRequest(): { socket: net.Socket; answer: Promise<string> } {
  const { hostname, port } = new URL(server.url);
  const socket = net.connect(Number(port), hostname);
  socket.write(
    `POST /v1/auth/sign-in/email HTTP/1.1\r\nHost: ${hostname}\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{"email":`,
  );
  let text = "";
  socket.on("data", (chunk) => (text += chunk.toString()));
  const answer = new Promise<string>((resolve) => socket.on("close", () => resolve(text)));
  return { socket, answer };
}

describe("clients that never finish a request", () => {
  it("are answered with the envelope and dropped once the request time-out passes", async () => {
    const { answer } = unfinishedRequest();
    const text = await answer;
    expect(text).toMatch(/^HTTP\/1\.1 408 /);
    expect(JSON.parse(text.slice(text.indexOf("\r\n\r\n") + 4))).toEqual({
      error: { code: "request_timeout", message: expect.any(String), details: null },
    });
  });

  it("hold only so many requests; more are refused at once while they wait", async () => {
    const held = [unfinishedRequest(), unfinishedRequest()];
    // The held requests reach the server at some point soon after; ask until one is refused.
    let refused = null;
    for (let i = 0; i < 20 && !refused; i++) {
      const res = await api("/v1/health", { base: server.url });
      if (res.status === 503) refused = res;
      else await new Promise((r) => setTimeout(r, 20));
    }
    expect(refused?.body.error.code).toBe("busy");
    for (const h of held) h.socket.destroy();
  });
});
