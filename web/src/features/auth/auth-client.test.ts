import { afterEach, describe, expect, it, vi } from "vitest";
import { AuthError, authClient, authErrorText, signOut } from "./auth-client";
import { getToken, setToken } from "@/lib/api/token";

afterEach(() => {
  vi.unstubAllGlobals();
  setToken(null);
});

function stubFetch(status: number, body: unknown, headers: Record<string, string> = {}) {
  const fetchMock = vi.fn<typeof fetch>(
    async () =>
      new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json", ...headers } }),
  );
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

describe("authentication client", () => {
  it.each([
    ["INVALID_EMAIL_OR_PASSWORD", "Email or password is wrong."],
    ["INVALID_USERNAME_OR_PASSWORD", "Email or password is wrong."],
    ["USERNAME_IS_ALREADY_TAKEN", "This username is taken."],
    ["USERNAME_IS_ALREADY_TAKEN_PLEASE_TRY_ANOTHER", "This username is taken."],
    ["username_taken", "This username is taken."],
    ["USER_ALREADY_EXISTS", "An account with this email already exists."],
    ["USER_ALREADY_EXISTS_USE_ANOTHER_EMAIL", "An account with this email already exists."],
    ["rate_limited", "Something went wrong. Please try again."],
  ])("maps %s to its text", (code, text) => {
    expect(authErrorText(code)).toBe(text);
  });

  it("stores the rotated token of a successful answer and sends the bearer token without cookies", async () => {
    setToken("old");
    const fetchMock = stubFetch(200, { token: "body-token" }, { "set-auth-token": "header-token" });
    await authClient.signInEmail("a@b.test", "secret");
    expect(getToken()).toBe("header-token");
    const [url, init = {}] = fetchMock.mock.calls[0]!;
    expect(url).toBe("https://api.test/v1/auth/sign-in/email");
    expect(init.credentials).toBe("omit");
    expect((init.headers as Record<string, string>).authorization).toBe("Bearer old");
    expect((init.headers as Record<string, string>)["x-quorvel-edition"]).toBe("ph");
  });

  it("reads an account restriction out of a refused sign-in", async () => {
    const restriction = { kind: "suspension", reason: "spam", note: null, until: "2027-01-01T00:00:00.000Z" };
    stubFetch(403, { code: "BANNED_USER", message: `quorvel-restriction:${JSON.stringify(restriction)}` });
    const error = await authClient.signInEmail("a@b.test", "secret").catch((e) => e);
    expect(error).toBeInstanceOf(AuthError);
    expect(error).toMatchObject({ code: "BANNED_USER", status: 403, restriction });
  });

  it("ends the local session even when the server cannot be told", async () => {
    setToken("tok");
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => Promise.reject(new TypeError("offline"))),
    );
    await signOut();
    expect(getToken()).toBeNull();
  });
});
