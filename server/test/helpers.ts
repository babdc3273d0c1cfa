import crypto from "node:crypto";
import { inject } from "vitest";
import { openDatabase } from "../src/db/database";
import type { AuthAnswer } from "@quorvel/domain";

export const baseUrl = () => inject("baseUrl");

// Contract tests read answers field by field and let the assertions judge them; typing each
// read is the job of the answer schemas, which the test server checks on every answer.
// biome-ignore lint/suspicious/noExplicitAny: see above
export interface Answer<T = any> {
  status: number;
  body: T;
  headers: Headers;
}

// biome-ignore lint/suspicious/noExplicitAny: the same default as Answer
export async function api<T = any>(
  path: string,
  options: {
    method?: string;
    body?: unknown;
    token?: string | null;
    headers?: Record<string, string>;
    base?: string;
  } = {},
): Promise<Answer<T>> {
  const headers: Record<string, string> = { ...options.headers };
  if (options.token) headers.authorization = `Bearer ${options.token}`;
  if (options.body !== undefined) headers["content-type"] ??= "application/json";
  const res = await fetch(`${options.base ?? baseUrl()}${path}`, {
    method: options.method ?? (options.body === undefined ? "GET" : "POST"),
    headers,
    body:
      options.body === undefined
        ? undefined
        : typeof options.body === "string"
          ? options.body
          : JSON.stringify(options.body),
    redirect: "manual",
  });
  const text = await res.text();
  let body: unknown = text;
  try {
    body = text ? JSON.parse(text) : null;
  } catch {
    // not JSON: keep the text
  }
  return { status: res.status, body: body as T, headers: res.headers };
}

export interface TestUser {
  token: string;
  id: string;
  email: string;
  username: string;
  password: string;
}

export async function signUp(overrides: Record<string, unknown> = {}, base?: string): Promise<TestUser> {
  const suffix = crypto.randomBytes(4).toString("hex");
  const input = {
    name: "Test Collector",
    email: `t${suffix}@example.com`,
    password: "correct horse battery",
    username: `t_${suffix}`,
    ...overrides,
  };
  const res = await api<AuthAnswer>("/v1/auth/sign-up/email", { body: input, base });
  if (res.status !== 200) throw new Error(`sign-up failed: ${res.status} ${JSON.stringify(res.body)}`);
  return {
    token: res.body.token,
    id: res.body.user.id,
    email: input.email as string,
    username: input.username as string,
    password: input.password as string,
  };
}

// Restrictions are a staff action of another family; here the test sets one in the database.
export async function restrict(userId: string, kind: "ban" | "suspension", until: string | null) {
  const { db } = openDatabase(inject("dataDir"), process.env.QUORVEL_TEST_DATABASE_URL || null);
  await db
    .updateTable("users")
    .set({
      restriction_kind: kind,
      restriction_reason: "scam",
      restriction_note: "repeated reports",
      restriction_until: until,
    })
    .where("id", "=", userId)
    .execute();
  await db.destroy();
}

/** A single offer of one fresh Venusaur V copy, listed by the user; answers its id. */
export async function listOneCopy(user: TestUser): Promise<string> {
  const copy = await api("/v1/inventory/copies", {
    token: user.token,
    body: { itemId: "swsh3.5-1", variant: "holo", quantity: 1 },
  });
  const offer = await api("/v1/offers", {
    token: user.token,
    body: {
      title: "Venusaur V",
      amount: 300,
      currency: "PHP",
      delivery: "meetup",
      lines: [{ copyId: copy.body.copy.id, quantity: 1 }],
    },
  });
  if (offer.status !== 201) throw new Error(`listing failed: ${JSON.stringify(offer.body)}`);
  return offer.body.id;
}
