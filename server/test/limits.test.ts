import crypto from "node:crypto";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { api, signUp } from "./helpers";
import { startServer, type RunningServer } from "./server";

// A server of its own with small budgets, so that using them up does not reach other tests.
let server: RunningServer;
beforeAll(async () => {
  server = await startServer(
    {
      QUORVEL_SIGNIN_LIMIT: "3",
      QUORVEL_SIGNIN_CLIENT_LIMIT: "5",
      QUORVEL_PASSWORD_LIMIT: "3",
      QUORVEL_MAIL_LIMIT: "100000",
    },
    inject("dataDir"),
  );
});
afterAll(() => server.stop());

const post = (path: string, body: unknown, token?: string) => api(path, { body, token, base: server.url });

describe("limits on password work", () => {
  it("limits tries at reset tokens per client address", async () => {
    const codes: string[] = [];
    for (let i = 0; i < 4; i++) {
      const res = await post("/v1/auth/reset-password", {
        token: crypto.randomBytes(32).toString("base64url"),
        newPassword: "a brand new secret",
      });
      codes.push(res.body.error.code);
    }
    expect(codes).toEqual(["INVALID_TOKEN", "INVALID_TOKEN", "INVALID_TOKEN", "rate_limited"]);
  });

  it("shares one budget of wrong passwords per account between every route that asks", async () => {
    const [user, other] = [await signUp({}, server.url), await signUp({}, server.url)];
    const wrong = (who: typeof user) => post("/v1/me/delete", { password: "not the password" }, who.token);
    for (let i = 0; i < 3; i++) expect((await wrong(user)).body.error.code).toBe("invalid_password");
    expect((await wrong(user)).body.error.code).toBe("rate_limited");
    // Signing in to the same account waits too, from wherever it comes; other accounts do not.
    const signIn = await post("/v1/auth/sign-in/email", { email: user.email, password: "still not it" });
    expect([signIn.status, signIn.body.error.code]).toEqual([429, "rate_limited"]);
    expect((await wrong(other)).body.error.code).toBe("invalid_password");
  });

  it("limits failed sign-ins of one client across the addresses it tries", async () => {
    const attempt = () =>
      post("/v1/auth/sign-in/email", {
        email: `nobody${crypto.randomBytes(4).toString("hex")}@example.com`,
        password: "some guess",
      });
    for (let i = 0; i < 5; i++) expect((await attempt()).status).toBe(401);
    expect((await attempt()).body.error.code).toBe("rate_limited");
  });

  it("hashes a few passwords at a time and refuses a flood beyond its short queue at once", async () => {
    const answers = await Promise.all(
      Array.from({ length: 60 }, (_, i) =>
        post("/v1/auth/sign-up/email", {
          name: "Flood",
          email: `flood${crypto.randomBytes(4).toString("hex")}${i}@example.com`,
          username: `flood_${crypto.randomBytes(4).toString("hex")}`,
          password: "long enough pw",
        }),
      ),
    );
    const statuses = answers.map((a) => a.status);
    expect(statuses.filter((s) => s !== 200 && s !== 429)).toEqual([]);
    expect(statuses).toContain(429);
    expect(statuses).toContain(200);
  });
});

describe("client addresses behind a proxy", () => {
  const failedSignIn = (base: string, forwardedFor: string) =>
    api("/v1/auth/sign-in/email", {
      base,
      body: { email: `nobody${crypto.randomBytes(4).toString("hex")}@example.com`, password: "some guess" },
      headers: { "x-forwarded-for": forwardedFor },
    });

  it.each([
    // Trusted, the proxy's word names the client: each address has a budget of its own.
    ["loopback", [401, 401, 429, 401]],
    // Not trusted, the header is the client's own claim and changes nothing.
    ["", [401, 401, 429, 429]],
  ])("with trusted proxies %j, limit failed sign-ins per forwarded client", async (trusted, expected) => {
    const proxied = await startServer(
      { QUORVEL_SIGNIN_CLIENT_LIMIT: "2", QUORVEL_TRUSTED_PROXIES: trusted },
      inject("dataDir"),
    );
    try {
      const statuses: number[] = [];
      for (const address of ["203.0.113.1", "203.0.113.1", "203.0.113.1", "203.0.113.2"])
        statuses.push((await failedSignIn(proxied.url, address)).status);
      expect(statuses).toEqual(expected);
    } finally {
      await proxied.stop();
    }
  });
});
