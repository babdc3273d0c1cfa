import { beforeAll, describe, expect, it } from "vitest";
import { api, baseUrl, signUp, type TestUser } from "./helpers";
import { fillPath, type JsonSchema, pick, type RouteInput, routeTable, sample, seeded } from "./route-table";

// Every declared route gets malformed, oversized and boundary input, signed in and signed out.
// The server may refuse anything, but always with the error envelope, never with a 5xx, and
// never by leaving the request hanging. The seed makes a failure repeatable; the bench raises
// the number of cases.
const CASES = Number(process.env.QUORVEL_FUZZ_CASES || 6);
const SEED = Number(process.env.QUORVEL_FUZZ_SEED || 1);
/** A request still unanswered after this long counts as hung: a failure bound, not a speed goal. */
const HANG_MS = 8_000;

const deepArray = (depth: number) => `${"[".repeat(depth)}${"]".repeat(depth)}`;
const deepObject = (depth: number) => `${'{"a":'.repeat(depth)}1${"}".repeat(depth)}`;

/** Values put in place of one field, as JSON text so that lone surrogates survive. */
const BAD_VALUES: readonly string[] = [
  "null",
  "true",
  "0",
  "-1",
  "-0.5",
  "1e300",
  "-1e300",
  "9007199254740993",
  '""',
  '" "',
  JSON.stringify("x".repeat(100_000)),
  '"a\\ud800b"',
  '"\\udc00"',
  '"1e300"',
  '"-1"',
  '"NaN"',
  '"\\u0000"',
  '"../../etc/passwd"',
  "[]",
  "[1,2,3]",
  "{}",
  '{"__proto__":{"polluted":1}}',
  deepArray(64),
  deepObject(64),
];

/** Whole bodies: not JSON, not an object, nested past reason, or past the size limit. */
const BAD_BODIES: readonly string[] = [
  "{",
  "",
  "[]",
  '"x"',
  "null",
  "1e300",
  deepArray(20_000),
  deepObject(20_000),
  JSON.stringify({ x: "x".repeat(900_000) }),
  JSON.stringify({ x: "x".repeat(1_100_000) }),
];

/** Path values, already encoded as they go on the wire. */
const BAD_PARAMS: readonly string[] = [
  "a".repeat(101),
  "a".repeat(4_000),
  "%E0%A4%A",
  "%ED%A0%80",
  "%FF",
  "-1",
  "0",
  "1e300",
  "%00",
  "..%2F..%2Fetc",
  "%20",
  encodeURIComponent("' OR 1=1 --"),
  "00000000-0000-4000-8000-000000000000",
  "9".repeat(400),
];

/** Query values, already encoded. */
const BAD_QUERY_VALUES: readonly string[] = [
  "",
  "%E0%A4%A",
  "%ED%A0%80",
  "-1",
  "1e300",
  "NaN",
  "x".repeat(6_000),
  "9".repeat(400),
  "%00",
];

interface Case {
  what: string;
  path: string;
  body?: string;
  contentType?: string;
}

const hasBody = (route: RouteInput) => route.method !== "GET" && route.method !== "DELETE";

function fieldsOf(schema: JsonSchema | null): string[] {
  const props = schema?.properties ?? schema?.anyOf?.[0]?.properties ?? schema?.oneOf?.[0]?.properties;
  return Object.keys(props ?? {});
}

function encodeQuery(query: Record<string, unknown>): string {
  const parts: string[] = [];
  for (const [key, value] of Object.entries(query)) {
    if (value === undefined) continue;
    const text = typeof value === "object" ? JSON.stringify(value) : String(value);
    parts.push(`${encodeURIComponent(key)}=${encodeURIComponent(text)}`);
  }
  return parts.join("&");
}

/** The route's cases: the first sends input the schema accepts, each other one a single fault. */
function casesFor(route: RouteInput, count: number): Case[] {
  const rng = seeded(SEED * 7919 + [...`${route.method} ${route.url}`].reduce((h, c) => h * 31 + c.charCodeAt(0), 0));
  const paramNames = [...route.url.matchAll(/:(\w+)/g)].map((m) => m[1]);
  const cases: Case[] = [];
  for (let i = 0; i < count; i++) {
    const params = Object.fromEntries(
      paramNames.map((n) => [n, encodeURIComponent(String(sample(route.params?.properties?.[n], rng) ?? "x"))]),
    );
    const query = (sample(route.querystring, rng) ?? {}) as Record<string, unknown>;
    const body = (hasBody(route) ? (sample(route.body, rng) ?? {}) : undefined) as Record<string, unknown> | undefined;
    let queryText = encodeQuery(query);
    let bodyText = body === undefined ? undefined : JSON.stringify(body);
    let contentType: string | undefined;
    let what = "accepted input";

    const kinds = [
      ...(paramNames.length > 0 ? ["param", "param"] : []),
      "query",
      "raw query",
      ...(bodyText !== undefined ? ["field", "field", "drop field", "body", "content type"] : []),
    ];
    const kind = i === 0 ? "none" : pick(rng, kinds);
    if (kind === "param") {
      const name = pick(rng, paramNames);
      params[name] = pick(rng, BAD_PARAMS);
      what = `param ${name}=${params[name].slice(0, 40)}`;
    } else if (kind === "query") {
      const name = pick(rng, [...fieldsOf(route.querystring), "cursor", "limit"]);
      const value = pick(rng, BAD_QUERY_VALUES);
      queryText = [
        queryText,
        `${encodeURIComponent(name)}=${value}`,
        rng() < 0.3 ? `${encodeURIComponent(name)}=2` : "",
      ]
        .filter(Boolean)
        .join("&");
      what = `query ${name}=${value.slice(0, 40)}`;
    } else if (kind === "raw query") {
      queryText = pick(rng, ["%", "a=%E0%A4%A", "a[b]=1&a[c]=2", "=&&=", "__proto__=1", "%ED%A0%80=x"]);
      what = `raw query ${queryText}`;
    } else if (kind === "field" || kind === "drop field") {
      const fields = fieldsOf(route.body);
      const name = fields.length > 0 ? pick(rng, fields) : "extra";
      const rest = { ...body };
      delete rest[name];
      const restText = JSON.stringify(rest);
      if (kind === "drop field") {
        bodyText = restText;
        what = `body without ${name}`;
      } else {
        const value = pick(rng, BAD_VALUES);
        const member = `${JSON.stringify(name)}:${value}`;
        bodyText = restText === "{}" ? `{${member}}` : `${restText.slice(0, -1)},${member}}`;
        what = `body ${name}=${value.slice(0, 40)}`;
      }
    } else if (kind === "body") {
      bodyText = pick(rng, BAD_BODIES);
      what = `body ${bodyText.slice(0, 40)} (${bodyText.length} bytes)`;
    } else if (kind === "content type") {
      contentType = pick(rng, ["text/plain", "application/x-www-form-urlencoded", "application/json; charset=latin1"]);
      what = `content type ${contentType}`;
    }
    const path = fillPath(route.url, params) + (queryText ? `?${queryText}` : "");
    cases.push({ what, path, body: bodyText, contentType });
  }
  return cases;
}

interface Outcome {
  status: number;
  text: string;
}

async function send(method: string, c: Case, token: string | null): Promise<Outcome> {
  const headers: Record<string, string> = {};
  if (token) headers.authorization = `Bearer ${token}`;
  if (c.body !== undefined) headers["content-type"] = c.contentType ?? "application/json";
  try {
    const res = await fetch(`${baseUrl()}${c.path}`, {
      method,
      headers,
      body: c.body,
      redirect: "manual",
      signal: AbortSignal.timeout(HANG_MS),
    });
    return { status: res.status, text: await res.text() };
  } catch (error) {
    const name = (error as Error).name;
    return { status: name === "TimeoutError" ? -1 : -2, text: String(error) };
  }
}

/** What is wrong with an answer, or null: a 5xx, a hang, a dropped request, an error without the envelope. */
function fault(outcome: Outcome): string | null {
  if (outcome.status === -1) return `no answer within ${HANG_MS} ms`;
  if (outcome.status === -2) return `request failed: ${outcome.text}`;
  if (outcome.status >= 500) return `answered ${outcome.status}: ${outcome.text.slice(0, 200)}`;
  if (outcome.status < 400) return null;
  try {
    const error = JSON.parse(outcome.text).error;
    if (typeof error?.code === "string" && typeof error.message === "string" && "details" in error) return null;
  } catch {
    // not JSON: reported below
  }
  return `answered ${outcome.status} without the error envelope: ${outcome.text.slice(0, 200)}`;
}

describe("route fuzzer", () => {
  let routes: RouteInput[];
  beforeAll(async () => {
    routes = await routeTable();
  });

  it("answers malformed, oversized and boundary input on every route without a fault", {
    timeout: 600_000,
  }, async () => {
    expect(routes.length).toBeGreaterThan(50);
    let user: TestUser = await signUp();
    const faults: string[] = [];
    for (const route of routes) {
      const cases = casesFor(route, CASES);
      for (const token of [user.token, null]) {
        const outcomes = await Promise.all(cases.map((c) => send(route.method, c, token)));
        outcomes.forEach((outcome, i) => {
          const found = fault(outcome);
          if (found)
            faults.push(
              `${route.method} ${route.url} ${token ? "signed in" : "signed out"}, ${cases[i].what}: ${found}`,
            );
        });
      }
      // A case may have signed the user out or deleted the account; go on with a fresh one.
      if ((await api("/v1/me", { token: user.token })).status === 401) user = await signUp();
    }
    expect(faults).toEqual([]);
  });
});
