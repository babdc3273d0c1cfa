import type { FastifyError, FastifyInstance, FastifyReply, FastifyRequest } from "fastify";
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

export function installErrorHandler(app: FastifyInstance): void {
  app.setErrorHandler(sendError);
  app.setNotFoundHandler((request, reply) => {
    reply.status(404).send(envelope("not_found", `no route ${request.method} ${request.url.split("?")[0]}`));
  });
}
