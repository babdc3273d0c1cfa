import { gzipSync } from "node:zlib";
import type {
  FastifyBaseLogger,
  FastifyReply,
  FastifyInstance,
  RawReplyDefaultExpression,
  RawRequestDefaultExpression,
  RawServerDefault,
} from "fastify";
import type { FastifySerializerCompiler } from "fastify/types/schema";
import type { ZodTypeProvider } from "fastify-type-provider-zod";
import type { z } from "zod";
import { ApiError, validationError } from "./errors";

/** The server as route modules see it: schemas are zod types, handlers read their typed output. */
export type App = FastifyInstance<
  RawServerDefault,
  RawRequestDefaultExpression,
  RawReplyDefaultExpression,
  FastifyBaseLogger,
  ZodTypeProvider
>;

/**
 * Checks params, query and body against the route's schema. A missing body counts as an
 * empty object, so routes whose fields are all optional take a bare POST. A failure is the
 * same `validation_failed` answer handlers have always given.
 */
export function validatorCompiler({ schema }: { schema: z.ZodType }) {
  return (data: unknown) => {
    const malformed = malformedTextPath(data);
    if (malformed) return { error: malformedTextError(malformed) };
    const result = schema.safeParse(data ?? {});
    return result.success ? { value: result.data } : { error: validationError(result.error) };
  };
}

/**
 * Where the input holds text that is not well-formed Unicode (a lone surrogate from a JSON
 * escape) or holds a NUL character, as a path; null when all of it is fine. Such text would
 * be stored changed (replacement characters) or not at all (PostgreSQL keeps no NUL in
 * text), so it is refused instead. Keys are checked as well as values.
 */
// With the `u` flag a surrogate pair is one code point, so this matches lone halves only.
const UNSTORABLE = /[\uD800-\uDFFF\u0000]/u;
const wellFormed = (text: string) => !UNSTORABLE.test(text);

export function malformedTextPath(input: unknown): string | null {
  const pending: Array<{ value: unknown; path: string }> = [{ value: input, path: "" }];
  while (pending.length > 0) {
    const { value, path } = pending.pop()!;
    if (typeof value === "string") {
      if (!wellFormed(value)) return path;
    } else if (typeof value === "object" && value !== null) {
      for (const [key, child] of Object.entries(value)) {
        const childPath = path ? `${path}.${key}` : key;
        if (!wellFormed(key)) return childPath;
        pending.push({ value: child, path: childPath });
      }
    }
  }
  return null;
}

function malformedTextError(path: string): ApiError {
  return new ApiError(400, "validation_failed", "the request is not valid", {
    issues: [{ path, message: "text is not well-formed Unicode", code: "invalid_string" }],
  });
}

// Answers whose schema only types them: the hot listing routes send many rows, and checking
// every one of them on each request would cost more than the request itself. The contract
// tests (`strict`) check them all the same.
const unchecked = new WeakSet<z.ZodType>();

/** Marks an answer schema as typing only: the answer is sent without being checked against it. */
export function typedOnly<T extends z.ZodType>(schema: T): T {
  unchecked.add(schema);
  return schema;
}

// Outside the contract tests one answer in this many is checked per route (the first one
// always): enough to log a fault of the server soon, at a small part of the checking's cost.
const CHECKED_ONE_IN = 64;

/**
 * Serializes answers as they are, so the bytes on the wire stay what the handler returned.
 * An answer that does not match its schema is a fault of this server: with `strict` (the
 * contract tests) every answer is checked and a mismatch fails the request; otherwise a
 * sample of the answers is checked, and a mismatch is logged and the answer still sent.
 */
export function answerSerializer(log: FastifyBaseLogger, strict: boolean): FastifySerializerCompiler<z.ZodType> {
  return ({ schema, method, url }) => {
    if (unchecked.has(schema) && !strict) return (data) => JSON.stringify(data);
    let answers = 0;
    return (data) => {
      if (!strict && answers++ % CHECKED_ONE_IN !== 0) return JSON.stringify(data);
      const result = schema.safeParse(data);
      if (!result.success) {
        const issues = result.error.issues.slice(0, 5).map((i) => ({ path: i.path.join("."), message: i.message }));
        if (strict) throw new Error(`answer of ${method} ${url} does not match its schema: ${JSON.stringify(issues)}`);
        log.error({ issues }, `answer of ${method} ${url} does not match its schema`);
      }
      return JSON.stringify(data);
    };
  };
}

// Encoded pages are sent many times; their compressed form is made once per page and kept as
// long as the page itself is.
const gzipped = new WeakMap<Buffer, Buffer>();
const COMPRESS_FROM = 1024;

/**
 * Sends an answer that was encoded earlier from a value of the route's answer type (a cached
 * page), past the serializer that would encode it again; compressed when the caller accepts it.
 */
export function sendEncoded(reply: FastifyReply, bytes: Buffer): FastifyReply {
  reply.type("application/json; charset=utf-8");
  if (bytes.length < COMPRESS_FROM) return reply.send(bytes);
  reply.header("vary", "accept-encoding");
  if (!acceptsGzip(reply.request.headers["accept-encoding"])) return reply.send(bytes);
  let packed = gzipped.get(bytes);
  if (!packed) {
    packed = gzipSync(bytes);
    gzipped.set(bytes, packed);
  }
  return reply.header("content-encoding", "gzip").send(packed);
}

function acceptsGzip(header: string | undefined): boolean {
  if (!header) return false;
  return header.split(",").some((part) => {
    const [coding, ...params] = part.trim().toLowerCase().split(";");
    const q = params.find((p) => p.trim().startsWith("q="));
    return (coding === "gzip" || coding === "*") && (!q || Number(q.trim().slice(2)) > 0);
  });
}
