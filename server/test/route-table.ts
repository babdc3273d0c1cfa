import type { RouteOptions } from "fastify";
import { inject } from "vitest";
import { z } from "zod";
import { buildApp } from "../src/app";
import { loadConfig } from "../src/config";
import { openDatabase } from "../src/db/database";

/** A JSON Schema node as zod describes a route's input; only the keywords the sweeps read. */
export interface JsonSchema {
  type?: string | string[];
  properties?: Record<string, JsonSchema>;
  required?: string[];
  items?: JsonSchema;
  anyOf?: JsonSchema[];
  oneOf?: JsonSchema[];
  allOf?: JsonSchema[];
  enum?: unknown[];
  const?: unknown;
  format?: string;
  pattern?: string;
  minLength?: number;
  maxLength?: number;
  minimum?: number;
  maximum?: number;
  exclusiveMinimum?: number;
  minItems?: number;
  default?: unknown;
}

export interface RouteInput {
  method: string;
  url: string;
  params: JsonSchema | null;
  querystring: JsonSchema | null;
  body: JsonSchema | null;
}

function describe(schema: unknown): JsonSchema | null {
  if (!(schema instanceof z.ZodType)) return null;
  try {
    return z.toJSONSchema(schema, { io: "input", unrepresentable: "any" }) as JsonSchema;
  } catch {
    // A schema JSON Schema cannot express (a refinement over several fields, say) is swept
    // with the generic values alone.
    return {};
  }
}

/**
 * The server's route table with each route's input schemas, taken from the routes as they are
 * declared: a route added to any family is swept without naming it here. The app is built
 * beside the test server on its database and closed again without listening.
 */
export async function routeTable(): Promise<RouteInput[]> {
  const { db } = openDatabase(inject("dataDir"), process.env.QUORVEL_TEST_DATABASE_URL || null);
  const routes: RouteInput[] = [];
  const config = loadConfig({ QUORVEL_DATA_DIR: inject("dataDir"), LOG_LEVEL: "silent" });
  const { app } = await buildApp(config, db, {
    onRoute: (route: RouteOptions) => {
      for (const method of [route.method].flat()) {
        if (method === "HEAD" || method === "OPTIONS") continue;
        const schema = route.schema ?? {};
        routes.push({
          method,
          url: route.url,
          params: describe(schema.params),
          querystring: describe(schema.querystring),
          body: describe(schema.body),
        });
      }
    },
  });
  await app.close();
  await db.destroy();
  return routes;
}

/** A small seeded generator, so that a failing case comes back on the next run. */
export function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const pick = <T>(rng: () => number, list: readonly T[]): T => list[Math.floor(rng() * list.length)];

/** A value the schema accepts where it can tell: required fields, lengths, formats, bounds. */
export function sample(schema: JsonSchema | null | undefined, rng: () => number, depth = 0): unknown {
  if (!schema || depth > 6) return undefined;
  if (schema.const !== undefined) return schema.const;
  if (schema.enum) return pick(rng, schema.enum);
  if (schema.default !== undefined) return schema.default;
  const options = schema.anyOf ?? schema.oneOf;
  if (options) return sample(options.find((o) => o.type !== "null") ?? options[0], rng, depth + 1);
  if (schema.allOf) return sample(schema.allOf[0], rng, depth + 1);
  const type = Array.isArray(schema.type) ? schema.type.find((t) => t !== "null") : schema.type;
  switch (type) {
    case "object": {
      const out: Record<string, unknown> = {};
      for (const [key, child] of Object.entries(schema.properties ?? {})) {
        if (schema.required?.includes(key) || rng() < 0.3) out[key] = sample(child, rng, depth + 1);
      }
      return out;
    }
    case "array":
      return Array.from({ length: Math.max(schema.minItems ?? 0, 1) }, () => sample(schema.items, rng, depth + 1));
    case "string":
      return sampleString(schema);
    case "integer":
    case "number":
      return schema.minimum ?? (schema.exclusiveMinimum !== undefined ? schema.exclusiveMinimum + 1 : 1);
    case "boolean":
      return true;
    case "null":
      return null;
    default:
      return "x";
  }
}

function sampleString(schema: JsonSchema): string {
  switch (schema.format) {
    case "email":
      return "someone@example.com";
    case "uuid":
      return "00000000-0000-4000-8000-000000000000";
    case "date-time":
      return "2024-01-01T00:00:00.000Z";
    case "date":
      return "2024-01-01";
    case "uri":
    case "url":
      return "https://example.com/";
  }
  const length = Math.max(schema.minLength ?? 1, 1);
  return "x".repeat(Math.min(length, schema.maxLength ?? length));
}

/** Fills a route's path with parameters: `/v1/offers/:id` with `{id}`; values go in encoded. */
export function fillPath(url: string, params: Record<string, string>): string {
  return url.replace(/:(\w+)/g, (_m, name: string) => params[name] ?? "x");
}
