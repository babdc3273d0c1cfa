import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { api, restrict, signUp } from "./helpers";
import { startServer, type RunningServer } from "./server";
import { parseRestriction } from "@quorvel/domain";

function outboxLinks(to: string): string[] {
  const dir = path.join(inject("dataDir"), "outbox");
  if (!fs.existsSync(dir)) return [];
  return (
    fs
      .readdirSync(dir)
      // A mail being written is a temporary file until it is renamed into place.
      .filter((f) => f.endsWith(".eml"))
      .sort()
      .map((f) => fs.readFileSync(path.join(dir, f), "utf8"))
      .filter((mail) => mail.includes(`To: ${to}`))
      // Long lines in mails are folded with quoted-printable soft breaks.
      .map((mail) => mail.replace(/=\r?\n/g, "").replace(/=3D/g, "="))
      .flatMap((mail) => mail.match(/https?:\/\/\S+/g) ?? [])
  );
}

/** The links mailed to an address, once `count` of them have arrived (mail goes out after the answer). */
async function mailedLinks(to: string, count: number, match: string): Promise<string[]> {
  for (;;) {
    const links = outboxLinks(to).filter((l) => l.includes(match));
    if (links.length >= count) return links;
    await new Promise((r) => setTimeout(r, 20));
  }
}

describe("sign-up and sign-in", () => {
  it("signs up, answers the session and rotates nothing on a fresh token", async () => {
    const user = await signUp({ username: `  Mixed_${crypto.randomBytes(2).toString("hex")}  `.toLowerCase() });
    const me = await api("/v1/me", { token: user.token });
    expect(me.status).toBe(200);
    expect(me.body.user).toMatchObject({ id: user.id, emailVerified: false, role: "user" });
    expect(me.body.user.username).toMatch(/^mixed_/);
    expect(me.body.profile).toMatchObject({ edition: "ph", currency: "PHP", displayName: "Test Collector" });
    expect(me.body.settings.catalogLangs).toEqual(["en", "ja"]);
    expect(me.headers.get("set-auth-token")).toBeNull();
  });

  it.each([
    [{ username: "ab" }, "validation_failed"],
    [{ username: "has space" }, "validation_failed"],
    [{ password: "short" }, "validation_failed"],
    [{ email: "not-an-email" }, "validation_failed"],
    [{ name: "" }, "validation_failed"],
  ])("refuses %o", async (override, code) => {
    const res = await api("/v1/auth/sign-up/email", {
      body: { name: "A", email: "x@example.com", password: "long enough pw", username: "valid_name", ...override },
    });
    expect(res.status).toBe(400);
    expect(res.body.error.code).toBe(code);
    expect(res.body.code).toBe(code);
  });

  it("refuses a taken e-mail address and a taken username with the client codes", async () => {
    const first = await signUp();
    const again = await api("/v1/auth/sign-up/email", {
      body: { name: "B", email: first.email.toUpperCase(), password: "long enough pw", username: "someone_else" },
    });
    expect(again.body.code).toBe("USER_ALREADY_EXISTS");
    const sameName = await api("/v1/auth/sign-up/email", {
      body: { name: "B", email: "other@example.com", password: "long enough pw", username: first.username },
    });
    expect(sameName.body.code).toBe("USERNAME_IS_ALREADY_TAKEN");
  });

  it.each([
    ["e-mail address", "USER_ALREADY_EXISTS"],
    ["username", "USERNAME_IS_ALREADY_TAKEN"],
  ] as const)("answers simultaneous sign-ups for one %s like a late duplicate", async (shared, code) => {
    const suffix = crypto.randomBytes(4).toString("hex");
    const answers = await Promise.all(
      Array.from({ length: 8 }, (_, i) =>
        api("/v1/auth/sign-up/email", {
          body: {
            name: "Racer",
            email: shared === "e-mail address" ? `race${suffix}@example.com` : `race${suffix}${i}@example.com`,
            username: shared === "username" ? `race_${suffix}` : `race_${suffix}${i}`,
            password: "long enough pw",
          },
        }),
      ),
    );
    expect(answers.filter((a) => a.status === 200)).toHaveLength(1);
    for (const a of answers.filter((a) => a.status !== 200)) expect([a.status, a.body.code]).toEqual([422, code]);
  });

  it("signs in with the token in the body and in set-auth-token, and refuses a wrong password", async () => {
    const user = await signUp();
    const ok = await api("/v1/auth/sign-in/email", { body: { email: user.email, password: user.password } });
    expect(ok.status).toBe(200);
    expect(ok.headers.get("set-auth-token")).toBe(ok.body.token);
    const wrong = await api("/v1/auth/sign-in/email", { body: { email: user.email, password: "wrong password" } });
    expect(wrong.status).toBe(401);
    expect(wrong.body.code).toBe("INVALID_EMAIL_OR_PASSWORD");
    const nobody = await api("/v1/auth/sign-in/email", {
      body: { email: "nobody@example.com", password: "wrong password" },
    });
    expect(nobody.body.code).toBe("INVALID_EMAIL_OR_PASSWORD");
  });

  it("limits sign-in attempts per address", async () => {
    const user = await signUp();
    const codes: number[] = [];
    for (let i = 0; i < 11; i++)
      codes.push(
        (await api("/v1/auth/sign-in/email", { body: { email: user.email, password: "guess guess" } })).status,
      );
    expect(codes.slice(0, 10).every((c) => c === 401)).toBe(true);
    const limited = await api("/v1/auth/sign-in/email", { body: { email: user.email, password: user.password } });
    expect(limited.status).toBe(429);
    expect(limited.body.error.code).toBe("rate_limited");
  });

  it("signs out: the token stops working", async () => {
    const user = await signUp();
    expect((await api("/v1/auth/sign-out", { method: "POST", body: {}, token: user.token })).status).toBe(200);
    const me = await api("/v1/me", { token: user.token });
    expect(me.status).toBe(401);
    expect(me.body.error.code).toBe("unauthorized");
  });
});

describe("password reset and verification", () => {
  it("resets through the mailed link once, and ends the old sessions", async () => {
    const user = await signUp();
    expect(
      (
        await api("/v1/auth/request-password-reset", {
          body: { email: user.email, redirectTo: "https://evil.example/steal" },
        })
      ).status,
    ).toBe(200);
    const [link] = await mailedLinks(user.email, 1, "/reset-password?token=");
    // The foreign redirect was replaced by the client's own reset page.
    expect(link!.startsWith("http://127.0.0.1:5173/reset-password?token=")).toBe(true);
    const token = new URL(link!).searchParams.get("token")!;
    const reset = await api("/v1/auth/reset-password", { body: { token, newPassword: "a brand new secret" } });
    expect(reset.status).toBe(200);
    expect((await api("/v1/me", { token: user.token })).status).toBe(401);
    const reuse = await api("/v1/auth/reset-password", { body: { token, newPassword: "another new secret" } });
    expect(reuse.body.code).toBe("INVALID_TOKEN");
    expect(
      (await api("/v1/auth/sign-in/email", { body: { email: user.email, password: "a brand new secret" } })).status,
    ).toBe(200);
  });

  it("ends the other outstanding reset links once one is used", async () => {
    const user = await signUp();
    for (let i = 0; i < 2; i++) await api("/v1/auth/request-password-reset", { body: { email: user.email } });
    const tokens = (await mailedLinks(user.email, 2, "/reset-password?token=")).map(
      (l) => new URL(l).searchParams.get("token")!,
    );
    expect(tokens).toHaveLength(2);
    expect(
      (await api("/v1/auth/reset-password", { body: { token: tokens[1], newPassword: "newest secret" } })).status,
    ).toBe(200);
    const older = await api("/v1/auth/reset-password", { body: { token: tokens[0], newPassword: "older secret" } });
    expect([older.status, older.body.code]).toEqual([400, "INVALID_TOKEN"]);
  });

  it("answers the same for an unknown address and never mails it", async () => {
    const res = await api("/v1/auth/request-password-reset", { body: { email: "unknown-person@example.com" } });
    expect(res.status).toBe(200);
    expect(outboxLinks("unknown-person@example.com")).toEqual([]);
  });

  it("verifies the e-mail address through the sign-up mail", async () => {
    const user = await signUp();
    const link = outboxLinks(user.email).find((l) => l.includes("/v1/auth/verify-email"));
    expect(link).toBeDefined();
    const res = await api(new URL(link!).pathname + new URL(link!).search);
    expect(res.status).toBe(302);
    expect(res.headers.get("location")).toMatch(/^http:\/\/127\.0\.0\.1:5173\//);
    expect((await api("/v1/me", { token: user.token })).body.user.emailVerified).toBe(true);
  });
});

describe("restriction", () => {
  it("answers 403 user_banned on /v1/me and refuses sign-in with the restriction text", async () => {
    const user = await signUp();
    await restrict(user.id, "suspension", "2099-01-01T00:00:00.000Z");
    const me = await api("/v1/me", { token: user.token });
    expect(me.status).toBe(403);
    expect(me.body.error.code).toBe("user_banned");
    expect(me.body.error.details.restriction).toMatchObject({
      kind: "suspension",
      reason: "scam",
      until: "2099-01-01T00:00:00.000Z",
    });
    expect((await api("/v1/inventory/copies", { token: user.token })).body.error.code).toBe("user_banned");
    const signIn = await api("/v1/auth/sign-in/email", { body: { email: user.email, password: user.password } });
    expect(signIn.status).toBe(403);
    expect(signIn.body.code).toBe("BANNED_USER");
    expect(parseRestriction(signIn.body.message)).toMatchObject({ kind: "suspension", note: "repeated reports" });
  });

  it("lets a user back in once a suspension has ended", async () => {
    const user = await signUp();
    await restrict(user.id, "suspension", "2001-01-01T00:00:00.000Z");
    expect((await api("/v1/me", { token: user.token })).status).toBe(200);
  });
});

describe("browser sign-in for the app", () => {
  const verifier = crypto.randomBytes(32).toString("base64url");
  const challenge = crypto.createHash("sha256").update(verifier).digest("base64url");

  async function codeFor(email: string, password: string): Promise<string> {
    const form = new URLSearchParams({ email, password, challenge, edition: "ph" }).toString();
    const res = await api("/v1/native-auth/start", {
      method: "POST",
      body: form,
      headers: { "content-type": "application/x-www-form-urlencoded" },
    });
    expect(res.status).toBe(302);
    const location = new URL(res.headers.get("location")!);
    expect(location.protocol).toBe("quorvel:");
    expect(location.host).toBe("auth");
    return location.searchParams.get("code")!;
  }

  it("shows the page, hands back a code and exchanges it once for a token", async () => {
    const user = await signUp();
    const page = await api(`/v1/native-auth/start?provider=email&challenge=${challenge}&edition=ph`);
    expect(page.status).toBe(200);
    expect(page.headers.get("content-type")).toMatch(/text\/html/);
    const code = await codeFor(user.email, user.password);
    const exchanged = await api("/v1/native-auth/exchange", { body: { code, verifier } });
    expect(exchanged.status).toBe(200);
    expect((await api("/v1/me", { token: exchanged.body.token })).body.user.id).toBe(user.id);
    expect((await api("/v1/native-auth/exchange", { body: { code, verifier } })).status).toBe(400);
  });

  it("spends a code on a wrong verifier and sends unknown providers back with an error", async () => {
    const user = await signUp();
    const code = await codeFor(user.email, user.password);
    const wrong = await api("/v1/native-auth/exchange", {
      body: { code, verifier: crypto.randomBytes(32).toString("base64url") },
    });
    expect(wrong.status).toBe(400);
    expect((await api("/v1/native-auth/exchange", { body: { code, verifier } })).status).toBe(400);
    const other = await api(`/v1/native-auth/start?provider=google&challenge=${challenge}&edition=global`);
    expect(other.headers.get("location")).toBe("quorvel-global://auth?error=provider_unavailable");
  });

  it("shows the page again on wrong credentials, with the text escaped", async () => {
    const form = new URLSearchParams({ email: "<b>x</b>@example.com", password: "nope nope", challenge }).toString();
    const res = await api("/v1/native-auth/start", {
      method: "POST",
      body: form,
      headers: { "content-type": "application/x-www-form-urlencoded" },
    });
    expect(res.status).toBe(401);
    expect(res.body).toContain("Email or password is wrong.");
    expect(res.body).not.toContain("<b>");
  });
});

describe("token rotation", () => {
  let server: RunningServer;
  beforeAll(async () => {
    // A second server on the same database whose tokens rotate at once, with no grace.
    server = await startServer(
      { QUORVEL_TOKEN_ROTATE_SECONDS: "0", QUORVEL_TOKEN_GRACE_SECONDS: "0", QUORVEL_MAIL_LIMIT: "100000" },
      inject("dataDir"),
    );
  });
  afterAll(() => server.stop());

  it("hands out a new token in set-auth-token and refuses the stale one with 401", async () => {
    const user = await signUp({}, server.url);
    const first = await api("/v1/me", { token: user.token, base: server.url });
    expect(first.status).toBe(200);
    const rotated = first.headers.get("set-auth-token");
    expect(rotated).toBeTruthy();
    expect(rotated).not.toBe(user.token);
    await new Promise((r) => setTimeout(r, 20));
    const stale = await api("/v1/me", { token: user.token, base: server.url });
    expect(stale.status).toBe(401);
    const fresh = await api("/v1/me", { token: rotated, base: server.url });
    expect(fresh.status).toBe(200);
    expect(fresh.body.user.id).toBe(user.id);
  });
});

describe("signing out of a rotated session", () => {
  let server: RunningServer;
  beforeAll(async () => {
    // Tokens rotate on first use and the replaced one keeps working for a minute.
    server = await startServer(
      { QUORVEL_TOKEN_ROTATE_SECONDS: "0", QUORVEL_TOKEN_GRACE_SECONDS: "60", QUORVEL_MAIL_LIMIT: "100000" },
      inject("dataDir"),
    );
  });
  afterAll(() => server.stop());

  it.each([
    ["the replaced token", "old"],
    ["the new token", "new"],
  ] as const)("with %s ends both tokens", async (_name, which) => {
    const user = await signUp({}, server.url);
    const rotated = (await api("/v1/me", { token: user.token, base: server.url })).headers.get("set-auth-token")!;
    expect(rotated).toBeTruthy();
    expect((await api("/v1/me", { token: user.token, base: server.url })).status).toBe(200);
    const out = await api("/v1/auth/sign-out", {
      body: {},
      token: which === "old" ? user.token : rotated,
      base: server.url,
    });
    expect(out.status).toBe(200);
    for (const token of [user.token, rotated])
      expect((await api("/v1/me", { token, base: server.url })).status).toBe(401);
  });
});
