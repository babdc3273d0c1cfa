import type { FastifyError, FastifyInstance, FastifyReply, FastifyRequest } from "fastify";
import { STATUS_CODES } from "node:http";
import type { Duplex } from "node:stream";
import { ZodError } from "zod";

/** An error that reaches the client as `{error: {code, message, details}}` with its status. */
export class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly details?: unknown,
  ) {
    super(message);
  }
}

export const notFound = (what = "not found") => new ApiError(404, "not_found", what);
export const conflict = (message: string, details?: unknown) => new ApiError(409, "conflict", message, details);
export const unauthorized = () => new ApiError(401, "unauthorized", "sign in required");

export function validationError(error: ZodError): ApiError {
  return new ApiError(400, "validation_failed", "the request is not valid", {
    issues: error.issues.map((i) => ({ path: i.path.join("."), message: i.message, code: i.code })),
  });
}

function envelope(code: string, message: string, details?: unknown) {
  return { error: { code, message, details: details ?? null } };
}

/**
 * Maps every failure to the error envelope. Authentication routes also carry `code` and
 * `message` at the top level, because authentication clients read those fields there.
 */
export function sendError(err: FastifyError | ApiError | ZodError, request: FastifyRequest, reply: FastifyReply): void {
  let status: number;
  let body: ReturnType<typeof envelope>;
  if (err instanceof ApiError) {
    status = err.status;
    body = envelope(err.code, err.message, err.details);
  } else if (err instanceof ZodError) {
    const v = validationError(err);
    status = v.status;
    body = envelope(v.code, v.message, v.details);
  } else if (err.statusCode === 413 || err.code === "FST_ERR_CTP_BODY_TOO_LARGE") {
    status = 413;
    body = envelope("payload_too_large", "the request body is too large");
  } else if (err.statusCode === 429) {
    status = 429;
    body = envelope("rate_limited", "too many requests, try again shortly");
  } else if (err.statusCode && err.statusCode >= 400 && err.statusCode < 500) {
    // Malformed JSON, a wrong content type, a path that cannot be decoded and the like: the
    // client's request is at fault.
    status = err.statusCode;
    body = envelope("validation_failed", err.message);
  } else {
    request.log.error({ err }, "request failed");
    status = 500;
    body = envelope("internal", "something went wrong");
  }
  const payload = request.url.startsWith("/v1/auth/")
    ? { ...body, code: body.error.code, message: body.error.message }
    : body;
  reply.status(status).send(payload);
}

/**
 * Answers a request that broke off before it reached the router (too slow to arrive, headers
 * too large, not HTTP) with the error envelope, then drops the connection.
 */
export function clientErrorHandler(err: NodeJS.ErrnoException, socket: Duplex): void {
  if (err.code === "ECONNRESET" || socket.destroyed) return;
  const [status, code, message] =
    err.code === "ERR_HTTP_REQUEST_TIMEOUT"
      ? [408, "request_timeout", "the request took too long to arrive"]
      : err.code === "HPE_HEADER_OVERFLOW"
        ? [431, "validation_failed", "the request headers are too large"]
        : [400, "validation_failed", "the request is not valid HTTP"];
  const body = JSON.stringify(envelope(code, message));
  if (socket.writable) {
    socket.write(
      `HTTP/1.1 ${status} ${STATUS_CODES[status]}\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`,
    );
  }
  socket.destroy();
}

export function installErrorHandler(app: FastifyInstance): void {
  app.setErrorHandler(sendError);
  app.setNotFoundHandler((request, reply) => {
    reply.status(404).send(envelope("not_found", `no route ${request.method} ${request.url.split("?")[0]}`));
  });
}
