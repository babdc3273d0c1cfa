// The authentication client at the API base and `/v1/auth`.
import { apiBase, regionHeaders } from "@/lib/api/client";
import { getToken, setToken } from "@/lib/api/token";
import { isApp, isNativeTarget } from "@/lib/native/platform";
import { loadOffline } from "@/lib/offline/lazy";
import { parseRestriction, type Restriction } from "@quorvel/domain";
import { m } from "@/paraglide/messages.js";

export const PUBLIC_WEB_ORIGIN = "https://quorvel.app";

export class AuthError extends Error {
  constructor(
    readonly code: string,
    message: string,
    readonly status: number,
    readonly restriction: Restriction | null = null,
  ) {
    super(message);
    this.name = "AuthError";
  }
}

async function call<T>(path: string, body?: unknown, method: "POST" | "GET" = "POST"): Promise<T> {
  const headers: Record<string, string> = {};
  if (body !== undefined) headers["content-type"] = "application/json";
  if (isNativeTarget) {
    const token = getToken();
    if (token) headers.authorization = `Bearer ${token}`;
    headers["x-quorvel-edition"] = regionHeaders()["x-quorvel-edition"] ?? "ph";
  }
  let response: Response;
  try {
    response = await fetch(`${apiBase()}/v1/auth${path}`, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      credentials: isNativeTarget ? "omit" : "include",
    });
  } catch {
    throw new AuthError("network", "network unavailable", 503);
  }
  const value = (await response.json().catch(() => null)) as Record<string, unknown> | null;
  if (!response.ok) {
    const inner = (value?.error && typeof value.error === "object" ? value.error : value) as {
      code?: unknown;
      message?: unknown;
    } | null;
    const message = typeof inner?.message === "string" ? inner.message : "";
    const code = typeof inner?.code === "string" ? inner.code : "UNKNOWN";
    throw new AuthError(code, message, response.status, parseRestriction(message));
  }
  const rotated = response.headers.get("set-auth-token");
  if (isNativeTarget && rotated) setToken(rotated);
  return value as T;
}

function storeAnswerToken(answer: { token?: unknown } | null): void {
  // The header is the documented carrier; a token in the body covers servers that only send it there.
  if (isNativeTarget && answer && typeof answer.token === "string" && answer.token && !getToken())
    setToken(answer.token);
}

export function callbackUrl(path: string): string {
  return `${PUBLIC_WEB_ORIGIN}${path}`;
}

export const authClient = {
  async signInEmail(email: string, password: string) {
    const answer = await call<{ token?: string }>("/sign-in/email", { email, password });
    storeAnswerToken(answer);
    return answer;
  },
  async signUpEmail(input: { name: string; email: string; password: string; username: string; redirect?: string }) {
    const answer = await call<{ token?: string }>("/sign-up/email", {
      name: input.name,
      email: input.email,
      password: input.password,
      username: input.username.trim().toLowerCase(),
      callbackURL: callbackUrl(input.redirect ?? "/dashboard"),
    });
    storeAnswerToken(answer);
    return answer;
  },
  requestPasswordReset(email: string) {
    return call("/request-password-reset", { email, redirectTo: callbackUrl("/reset-password") });
  },
  resetPassword(token: string, newPassword: string) {
    return call("/reset-password", { token, newPassword });
  },
  sendVerificationEmail(email?: string) {
    return call("/send-verification-email", { email, callbackURL: callbackUrl("/settings") });
  },
  signInSocial(provider: string, redirect: string) {
    return call<{ url?: string }>("/sign-in/social", { provider, callbackURL: callbackUrl(redirect) });
  },
  linkSocial(provider: string) {
    return call<{ url?: string }>("/link-social", { provider, callbackURL: callbackUrl("/settings") });
  },
  signOut() {
    return call("/sign-out", {});
  },
};

/** The text a failed sign-in or sign-up shows; a restriction is shown by its own notice. */
export function authErrorText(code: string): string {
  switch (code) {
    case "INVALID_EMAIL_OR_PASSWORD":
    case "INVALID_USERNAME_OR_PASSWORD":
      return m.auth_error_wrong_credentials();
    case "USERNAME_IS_ALREADY_TAKEN":
    case "USERNAME_IS_ALREADY_TAKEN_PLEASE_TRY_ANOTHER":
    case "username_taken":
      return m.auth_error_username_taken();
    case "USER_ALREADY_EXISTS":
    case "USER_ALREADY_EXISTS_USE_ANOTHER_EMAIL":
      return m.auth_error_email_exists();
    default:
      return m.auth_error_generic();
  }
}

/** Signing out always ends the local session, also when the server cannot be told. */
export async function signOut(): Promise<void> {
  try {
    await authClient.signOut();
  } catch {
    // The token is dropped below either way.
  }
  setToken(null);
  // The signed-out device keeps no saved answers of the user; their queue stays stored.
  if (isApp()) await (await loadOffline()).pageOffline().setUser(null);
}
