import { z } from "zod";
import type { AppContext } from "../context";
import { ApiError } from "../http/errors";
import { parse } from "../http/util";
import type { App } from "../http/schema";
import { checkCredentials, issueToken, redeemNativeCode, storeNativeCode } from "./accounts";
import { nativeAuthAnswer, nativeAuthExchangeBody, nativeAuthStartQuery } from "@quorvel/domain";

const CODE_TTL_MS = 5 * 60 * 1000;
const SCHEME_BY_EDITION = { ph: "quorvel", global: "quorvel-global" } as const;

const formBody = z.object({
  email: z.string().max(254),
  password: z.string().max(128),
  challenge: z.string(),
  edition: z.enum(["ph", "global"]).default("ph"),
});

function escapeHtml(text: string): string {
  return text.replace(
    /[&<>"']/g,
    (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c] ?? c,
  );
}

function signInPage(challenge: string, edition: string, error: string | null): string {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1">
<title>Sign in to Quorvel</title>
<style>body{font-family:system-ui,sans-serif;max-width:22rem;margin:4rem auto;padding:0 1rem;color:#09090b}
label{display:block;margin:.75rem 0 .25rem}input{width:100%;padding:.5rem;box-sizing:border-box}
button{margin-top:1rem;padding:.6rem 1rem;width:100%}.error{color:#b91c1c}</style></head>
<body><h1>Sign in to Quorvel</h1><p>You will return to the app afterwards.</p>
${error ? `<p class="error" role="alert">${escapeHtml(error)}</p>` : ""}
<form method="post" action="/v1/native-auth/start">
<input type="hidden" name="challenge" value="${escapeHtml(challenge)}"><input type="hidden" name="edition" value="${escapeHtml(edition)}">
<label for="email">E-mail</label><input id="email" name="email" type="email" autocomplete="email" required>
<label for="password">Password</label><input id="password" name="password" type="password" autocomplete="current-password" required>
<button type="submit">Sign in</button></form></body></html>`;
}

/**
 * Sign-in from the desktop app through the system browser. The app sends the SHA-256 of a
 * secret verifier; after signing in here, the browser is sent back to the app's own scheme
 * with a one-time code, which only the holder of the verifier can exchange for a token.
 * E-mail and password is the one provider this server offers; others answer with an error
 * link so the app can say so.
 */
export function nativeAuthRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;

  app.get("/v1/native-auth/start", { schema: { querystring: nativeAuthStartQuery } }, async (request, reply) => {
    const query = request.query;
    const scheme = SCHEME_BY_EDITION[query.edition];
    if (query.provider !== "email") return reply.redirect(`${scheme}://auth?error=provider_unavailable`);
    return reply.type("text/html; charset=utf-8").send(signInPage(query.challenge, query.edition, null));
  });

  app.post(
    "/v1/native-auth/start",
    {
      config: { rateLimit: { max: ctx.config.signInLimitPerMinute, timeWindow: 60_000 } },
      schema: { body: formBody },
    },
    async (request, reply) => {
      const form = request.body;
      const challenge = parse(nativeAuthStartQuery.shape.challenge, form.challenge);
      let userId: string;
      try {
        userId = (await checkCredentials(ctx, request.ip, form.email, form.password)).id;
      } catch (err) {
        const message =
          err instanceof ApiError && err.code === "BANNED_USER"
            ? "This account is restricted."
            : "Email or password is wrong.";
        return reply
          .status(401)
          .type("text/html; charset=utf-8")
          .send(signInPage(challenge, form.edition, message));
      }
      const code = await storeNativeCode(db, userId, challenge, CODE_TTL_MS);
      return reply.redirect(`${SCHEME_BY_EDITION[form.edition]}://auth?code=${encodeURIComponent(code)}`);
    },
  );

  app.post(
    "/v1/native-auth/exchange",
    { schema: { body: nativeAuthExchangeBody, response: { 200: nativeAuthAnswer } } },
    async (request, reply) => {
      const userId = await redeemNativeCode(db, request.body.code, request.body.verifier);
      if (!userId) throw new ApiError(400, "invalid_code", "the sign-in code is not valid");
      const token = await issueToken(ctx, userId, request, reply);
      return { token };
    },
  );
}
