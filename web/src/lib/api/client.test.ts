import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  api,
  onUsernameRequired,
  parseJsonWithDates,
  queryString,
  setFetcher,
  unwrap,
  ApiError,
  SESSION_EXPIRED_EVENT,
} from "./client";
import { getToken, setToken } from "./token";

type Call = { url: string; init: RequestInit };

function answer(status: number, body: unknown, headers: Record<string, string> = {}): Response {
  return new Response(body === null ? null : JSON.stringify(body), {
    status,
    headers: { "content-type": "application/json", ...headers },
  });
}

function serve(...responses: Array<Response | Error>) {
  const calls: Call[] = [];
  setFetcher((async (url: string, init: RequestInit) => {
    calls.push({ url, init });
    const next = responses.shift();
    if (!next || next instanceof Error) throw next ?? new Error("no answer");
    return next;
  }) as typeof fetch);
  return calls;
}

describe("api client requests", () => {
  beforeEach(() => setToken(null));

  it("builds paths, query strings, headers and bodies", async () => {
    setToken("t1");
    const calls = serve(answer(200, { ok: true }), answer(200, {}));
    await api.me.addresses("a/1").put({ label: "Home" });
    await api.catalog.search.get({
      query: { q: "pika", set: ["s1", "s2"], at: new Date("2026-01-02T03:04:05.000Z"), none: undefined },
    });
    expect(calls[0]!.url).toBe("https://api.test/v1/me/addresses/a%2F1");
    expect(calls[0]!.init.method).toBe("PUT");
    expect(calls[0]!.init.body).toBe('{"label":"Home"}');
    const headers = calls[0]!.init.headers as Record<string, string>;
    expect(headers.authorization).toBe("Bearer t1");
    expect(headers["x-quorvel-edition"]).toBe("ph");
    expect(headers["content-type"]).toBe("application/json");
    expect(calls[0]!.init.credentials).toBe("omit");
    expect(calls[1]!.url).toBe(
      "https://api.test/v1/catalog/search?q=pika&set=s1&set=s2&at=2026-01-02T03%3A04%3A05.000Z",
    );
  });

  it("sends a body holding files as multipart form data", async () => {
    const calls = serve(answer(200, {}));
    await api.offers("o1").photos.post({ photo: new Blob(["x"]), order: 2 });
    expect(calls[0]!.init.body).toBeInstanceOf(FormData);
    expect((calls[0]!.init.headers as Record<string, string>)["content-type"]).toBeUndefined();
  });

  it("reports a network failure as status 503 and unwraps error envelopes", async () => {
    serve(
      new TypeError("offline"),
      answer(409, { error: { code: "conflict", message: "taken", details: { f: 1 } } }),
      answer(500, null),
    );
    const offline = await api.me.get();
    expect(offline.status).toBe(503);
    expect(offline.error?.status).toBe(503);
    const conflict = await api.me.username.post({ username: "x" });
    expect(() => unwrap(conflict)).toThrowError(
      expect.objectContaining({ message: "taken", code: "conflict", status: 409, details: { f: 1 } }),
    );
    const bare = await api.me.get();
    expect(() => unwrap(bare)).toThrowError(ApiError);
    expect(() => unwrap(bare)).toThrowError(
      expect.objectContaining({ message: "request failed", code: "internal", status: 500 }),
    );
  });
});

describe("answer processing", () => {
  beforeEach(() => setToken(null));

  it("replaces the token from set-auth-token before anything else, even on a 401", async () => {
    setToken("old");
    const expired = vi.fn();
    window.addEventListener(SESSION_EXPIRED_EVENT, expired);
    serve(answer(401, { error: { code: "unauthorized", message: "" } }, { "set-auth-token": "new" }));
    await api.me.get();
    expect(getToken()).toBe("new");
    expect(expired).not.toHaveBeenCalled();
    window.removeEventListener(SESSION_EXPIRED_EVENT, expired);
  });

  it("ends the session only for a 401 to the token still held", async () => {
    const expired = vi.fn();
    window.addEventListener(SESSION_EXPIRED_EVENT, expired);
    setToken("first");
    let release!: (r: Response) => void;
    const slow = new Promise<Response>((resolve) => (release = resolve));
    setFetcher(() => slow);
    const pending = api.inventory.copies.get();
    setToken("rotated"); // another answer rotated the token meanwhile
    release(answer(401, { error: { code: "unauthorized", message: "" } }));
    await pending;
    expect(getToken()).toBe("rotated");
    expect(expired).not.toHaveBeenCalled();

    serve(answer(401, { error: { code: "unauthorized", message: "" } }));
    await api.me.get();
    expect(getToken()).toBeNull();
    expect(expired).toHaveBeenCalledTimes(1);

    serve(answer(401, {}));
    await api.me.get(); // sent without a token: nothing to end
    expect(expired).toHaveBeenCalledTimes(1);
    window.removeEventListener(SESSION_EXPIRED_EVENT, expired);
  });

  it("tells the username onboarding about username_required", async () => {
    const listener = vi.fn();
    const stop = onUsernameRequired(listener);
    serve(
      answer(403, { error: { code: "username_required", message: "" } }),
      answer(403, { error: { code: "forbidden", message: "" } }),
    );
    await api.offers.post({});
    await api.offers.post({});
    expect(listener).toHaveBeenCalledTimes(1);
    stop();
  });
});

describe("answer parsing", () => {
  it("turns date-time strings into dates and leaves other strings alone", () => {
    const value = parseJsonWithDates(
      '{"a":"2026-10-09T14:58:46.034Z","b":"2026-10-09","c":"2026-10-09T14:58:46+08:00","d":"hello"}',
    ) as Record<string, unknown>;
    expect(value.a).toBeInstanceOf(Date);
    expect(value.b).toBe("2026-10-09");
    expect((value.c as Date).toISOString()).toBe("2026-10-09T06:58:46.000Z");
    expect(value.d).toBe("hello");
  });

  it("encodes objects as JSON and skips empty values in query strings", () => {
    expect(queryString({ f: { a: 1 }, n: null, b: false })).toBe("?f=%7B%22a%22%3A1%7D&b=false");
    expect(queryString({})).toBe("");
  });
});
