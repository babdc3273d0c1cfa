import { afterEach, describe, expect, it, vi } from "vitest";
import {
  challengeFor,
  handleAuthLink,
  PENDING_KEY,
  PENDING_TTL_MS,
  prepareBrowserSignIn,
  readPending,
} from "./native-auth";

const T0 = 1_700_000_000_000;

describe("browser sign-in from the app", () => {
  afterEach(() => localStorage.clear());

  it("stores a pending sign-in and opens the start page with the verifier's challenge", async () => {
    const url = new URL(await prepareBrowserSignIn("google", "/board", T0));
    const pending = readPending()!;
    expect(pending.verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(pending).toMatchObject({ redirect: "/board", createdAt: T0 });
    expect(url.origin + url.pathname).toBe("https://api.test/v1/native-auth/start");
    expect(url.searchParams.get("provider")).toBe("google");
    expect(url.searchParams.get("edition")).toBe("ph");
    expect(url.searchParams.get("challenge")).toBe(await challengeFor(pending.verifier));
  });

  it("computes the challenge as base64url SHA-256 without padding", async () => {
    // RFC 7636 appendix B.
    expect(await challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe(
      "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
    );
  });

  it.each([
    ["quorvel-global://auth?code=c", "ignored"],
    ["quorvel://other?code=c", "ignored"],
    ["https://auth/?code=c", "ignored"],
    ["not a url", "ignored"],
    ["QUORVEL://auth?code=c", "signed-in"],
    ["quorvel://auth?error=BANNED_USER", "error:BANNED_USER"],
    ["quorvel://auth", "error:invalid_request"],
  ])("%s -> %s", async (link, expected) => {
    await prepareBrowserSignIn("google", "/binders", T0);
    const exchange = vi.fn(async () => "tok");
    const outcome = await handleAuthLink(link, exchange, T0 + 1000);
    const got = outcome.kind === "error" ? `error:${outcome.error}` : outcome.kind;
    expect(got).toBe(expected);
    if (expected !== "ignored") expect(localStorage.getItem(PENDING_KEY)).toBeNull();
    if (expected === "signed-in") {
      expect(outcome).toEqual({ kind: "signed-in", token: "tok", redirect: "/binders" });
      expect(exchange).toHaveBeenCalledWith("c", expect.stringMatching(/^[A-Za-z0-9_-]{43}$/));
    }
  });

  it("refuses a link 16 minutes after the start and ignores its second delivery", async () => {
    await prepareBrowserSignIn("google", "/", T0);
    const exchange = vi.fn(async () => "tok");
    expect(await handleAuthLink("quorvel://auth?code=c", exchange, T0 + 16 * 60_000)).toEqual({
      kind: "error",
      error: "expired",
    });
    expect(await handleAuthLink("quorvel://auth?code=c", exchange, T0 + 16 * 60_000)).toEqual({ kind: "ignored" });
    expect(exchange).not.toHaveBeenCalled();
    expect(PENDING_TTL_MS).toBe(900_000);
  });

  it("reports a failed exchange", async () => {
    await prepareBrowserSignIn("google", "/", T0);
    expect(await handleAuthLink("quorvel://auth?code=c", async () => null, T0)).toEqual({
      kind: "error",
      error: "exchange_failed",
    });
    await prepareBrowserSignIn("google", "/", T0);
    expect(await handleAuthLink("quorvel://auth?code=c", async () => Promise.reject(new Error("net")), T0)).toEqual({
      kind: "error",
      error: "exchange_failed",
    });
  });
});
