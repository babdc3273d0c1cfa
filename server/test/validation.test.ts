import { describe, expect, it } from "vitest";
import { api, signUp } from "./helpers";

// Route schemas check the input before the handler runs; the answers keep the one error
// envelope the client maps, and a route's access rule still comes first.
describe("input checked by the route schemas", () => {
  it.each([
    ["signed out, bad body", "/v1/badges/seen", null, { ids: [] }, 401, "unauthorized", null],
    ["signed in, bad body", "/v1/badges/seen", "user", { ids: [] }, 400, "validation_failed", "ids"],
    ["signed in, no body", "/v1/me/referral", "user", undefined, 400, "validation_failed", "tag"],
    ["bad query", "/v1/catalog/search?q=", null, undefined, 400, "validation_failed", "q"],
  ] as const)("%s", async (_name, path, who, body, status, code, issuePath) => {
    const token = who ? (await signUp()).token : null;
    const res = await api<{ error: { code: string; message: string; details: { issues?: unknown[] } | null } }>(path, {
      token,
      method: body === undefined && path.includes("?") ? "GET" : "POST",
      body,
    });
    expect(res.status).toBe(status);
    expect(res.body.error.code).toBe(code);
    expect(typeof res.body.error.message).toBe("string");
    if (issuePath)
      expect(res.body.error.details?.issues).toContainEqual(
        expect.objectContaining({ path: issuePath, code: expect.any(String), message: expect.any(String) }),
      );
  });

  it("answers authentication routes with the code and message at the top level too", async () => {
    const res = await api<{ code: string; message: string; error: { code: string } }>("/v1/auth/sign-in/email", {
      body: { email: "not an address" },
    });
    expect(res.status).toBe(400);
    expect(res.body).toMatchObject({ code: "validation_failed", error: { code: "validation_failed" } });
  });
});

describe("cursors", () => {
  const huge = Buffer.from('{"o":1e300}').toString("base64url");
  it.each([
    ["catalogue browse", `/v1/catalog/browse`, { cursor: huge }],
    ["catalogue search", `/v1/catalog/search?q=pikachu&cursor=${huge}`, undefined],
    ["owned cards", `/v1/inventory/cards?cursor=${huge}`, undefined],
  ])("refuses an offset beyond any list on %s", async (_name, path, body) => {
    const user = await signUp();
    const res = await api(path, { token: user.token, body });
    expect(res.status).toBe(400);
    expect(res.body.error).toMatchObject({ code: "validation_failed", details: { issues: [{ path: "cursor" }] } });
  });
});

describe("error envelope on requests that reach no handler", () => {
  it.each([
    ["a path that is not valid percent-encoding", "/v1/catalog/items/%E0%A4%A", 400],
    ["a path id over 100 characters", `/v1/catalog/items/${"a".repeat(120)}`, 414],
    ["a plain request to the socket address", "/v1/realtime", 426],
    ["an unknown route", "/v1/no-such-thing", 404],
  ])("answers %s with the envelope", async (_name, path, status) => {
    const res = await api<{ error: { code: string; message: string; details: unknown } }>(path);
    expect(res.status).toBe(status);
    expect(res.body.error).toEqual({ code: expect.any(String), message: expect.any(String), details: null });
  });
});

describe("text that is not well-formed Unicode or holds a NUL", () => {
  // JSON escapes can spell half of a surrogate pair, which no Unicode text contains, and a
  // NUL, which PostgreSQL cannot keep in text.
  it.each([
    ["a NUL in a value", '{"displayName":"a\\u0000b"}', "displayName"],
    ["a lone high surrogate in a value", '{"displayName":"a\\ud800b"}', "displayName"],
    ["a lone low surrogate in a nested value", '{"links":{"website":"https://x.example/\\udc00"}}', "links.website"],
    ["a lone surrogate in a key", '{"bio":"fine","\\ud800":"x"}', "\ud800"],
  ])("is refused for %s and nothing changes", async (_name, raw, path) => {
    const user = await signUp();
    const res = await api("/v1/me/profile", { method: "PATCH", token: user.token, body: raw });
    expect(res.status).toBe(400);
    expect(res.body.error.code).toBe("validation_failed");
    expect(res.body.error.details.issues[0].path).toBe(path);
    expect((await api("/v1/me", { token: user.token })).body.profile.displayName).toBe("Test Collector");
  });

  it("takes text with characters outside the basic plane", async () => {
    const user = await signUp();
    const res = await api("/v1/me/profile", {
      method: "PATCH",
      token: user.token,
      body: '{"displayName":"a\\ud83d\\ude00b"}',
    });
    expect(res.status).toBe(200);
    expect((await api("/v1/me", { token: user.token })).body.profile.displayName).toBe("a😀b");
  });
});
