// The API client: a path proxy over the API base and `/v1`, e.g.
//   api.me.addresses(id).put(body)   ->  PUT /v1/me/addresses/{id}
//   api.catalog.search.get({ query: { q } })
// Every call yields { data, error, status, headers }; `unwrap` turns an error into ApiError.
import { isNativeTarget } from "@/lib/native/platform";
import { getToken, setToken } from "./token";
import { currencyForLocale } from "@quorvel/domain";

export const SESSION_EXPIRED_EVENT = "quorvel:session-expired";

export function apiBase(): string {
  if (isNativeTarget) return __QUORVEL_API_ORIGIN__;
  const configured = typeof window !== "undefined" ? window.__QUORVEL__?.apiUrl : undefined;
  return configured || __QUORVEL_API_ORIGIN__;
}

export type ApiResult<T> = {
  data: T | null;
  error: { status: number; value: unknown } | null;
  status: number;
  headers: Headers;
};

export class ApiError extends Error {
  constructor(
    message: string,
    readonly code: string,
    readonly status: number,
    readonly details?: unknown,
  ) {
    super(message);
    this.name = "ApiError";
  }
}

type Listener = () => void;
const usernameRequiredListeners = new Set<Listener>();
export function onUsernameRequired(listener: Listener): () => void {
  usernameRequiredListeners.add(listener);
  return () => usernameRequiredListeners.delete(listener);
}

const ISO_DATE_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?(Z|[+-]\d{2}:?\d{2})$/;

/** JSON with date-time strings turned into Date values. */
export function parseJsonWithDates(text: string): unknown {
  return JSON.parse(text, (_key, value) => {
    if (typeof value === "string" && ISO_DATE_TIME.test(value)) {
      const date = new Date(value);
      if (!Number.isNaN(date.getTime())) return date;
    }
    return value;
  });
}

export type QueryValue =
  | string
  | number
  | boolean
  | Date
  | null
  | undefined
  | object
  | Array<string | number | boolean | Date>;

export function queryString(query: Record<string, QueryValue> | undefined): string {
  if (!query) return "";
  const params = new URLSearchParams();
  const encode = (v: unknown): string =>
    v instanceof Date ? v.toISOString() : typeof v === "object" ? JSON.stringify(v) : String(v);
  for (const [key, value] of Object.entries(query)) {
    if (value === undefined || value === null) continue;
    if (Array.isArray(value)) for (const item of value) params.append(key, encode(item));
    else params.append(key, encode(value));
  }
  const text = params.toString();
  return text ? `?${text}` : "";
}

function holdsFile(body: unknown): body is Record<string, unknown> {
  if (!body || typeof body !== "object") return false;
  return Object.values(body).some((v) => v instanceof Blob || (Array.isArray(v) && v.some((x) => x instanceof Blob)));
}

function formData(body: Record<string, unknown>): FormData {
  const form = new FormData();
  for (const [key, value] of Object.entries(body)) {
    if (value === undefined || value === null) continue;
    const items = Array.isArray(value) ? value : [value];
    for (const item of items) {
      if (item instanceof Blob) form.append(key, item);
      else form.append(key, typeof item === "object" ? JSON.stringify(item) : String(item));
    }
  }
  return form;
}

export function regionHeaders(): Record<string, string> {
  const headers: Record<string, string> = { "x-quorvel-edition": "ph" };
  const currency = currencyForLocale(typeof navigator !== "undefined" ? navigator.language : "");
  if (currency) headers["x-quorvel-currency"] = currency;
  try {
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    if (zone) headers["x-quorvel-timezone"] = zone;
  } catch {
    // No time zone is better than a wrong one.
  }
  return headers;
}

type Method = "get" | "post" | "put" | "patch" | "delete";
const METHODS = new Set<string>(["get", "post", "put", "patch", "delete"]);

export type RequestOptions = {
  query?: Record<string, QueryValue>;
  headers?: Record<string, string>;
  signal?: AbortSignal;
};

/** Fetch used for every request; tests and the offline layer replace it. */
let fetcher: typeof fetch = (...args) => fetch(...args);
export function setFetcher(f: typeof fetch): void {
  fetcher = f;
}

export async function request<T = unknown>(
  method: Method,
  path: string,
  body?: unknown,
  options: RequestOptions = {},
): Promise<ApiResult<T>> {
  const url = `${apiBase()}/v1${path}${method === "get" ? queryString(options.query) : ""}`;
  const sentToken = isNativeTarget ? getToken() : null;
  const headers: Record<string, string> = { ...options.headers };
  if (isNativeTarget) {
    if (sentToken) headers.authorization = `Bearer ${sentToken}`;
    Object.assign(headers, regionHeaders());
  }
  let payload: BodyInit | undefined;
  if (method !== "get" && body !== undefined) {
    if (holdsFile(body)) payload = formData(body);
    else {
      headers["content-type"] = "application/json";
      payload = JSON.stringify(body);
    }
  }
  let response: Response;
  try {
    response = await fetcher(url, {
      method: method.toUpperCase(),
      headers,
      body: payload,
      credentials: isNativeTarget ? "omit" : "include",
      signal: options.signal,
    });
  } catch (error) {
    if ((error as Error)?.name === "AbortError") throw error;
    return {
      data: null,
      error: { status: 503, value: { error: { code: "network", message: "network unavailable" } } },
      status: 503,
      headers: new Headers(),
    };
  }
  const value = await readBody(response);
  if (isNativeTarget) processAnswer(response, sentToken, value);
  if (response.status < 200 || response.status > 299) {
    return {
      data: null,
      error: { status: response.status, value },
      status: response.status,
      headers: response.headers,
    };
  }
  return { data: value as T, error: null, status: response.status, headers: response.headers };
}

async function readBody(response: Response): Promise<unknown> {
  const text = await response.text().catch(() => "");
  if (!text) return null;
  const type = response.headers.get("content-type") ?? "";
  if (type.includes("json") || /^[[{]/.test(text.trimStart())) {
    try {
      return parseJsonWithDates(text);
    } catch {
      return text;
    }
  }
  return text;
}

export function errorCode(value: unknown): string | undefined {
  if (!value || typeof value !== "object") return undefined;
  const v = value as { error?: { code?: unknown }; code?: unknown };
  const code = v.error?.code ?? v.code;
  return typeof code === "string" ? code : undefined;
}

/**
 * Token rotation first, then session expiry, then the username prompt. A 401 only ends the
 * session when it answers the token we still hold: an answer to a request that raced a
 * rotation must not sign the user out.
 */
export function processAnswer(response: Response, sentToken: string | null, value: unknown): void {
  const rotated = response.headers.get("set-auth-token");
  if (rotated) {
    setToken(rotated);
  } else if (response.status === 401 && sentToken !== null && sentToken === getToken()) {
    setToken(null);
    window.dispatchEvent(new Event(SESSION_EXPIRED_EVENT));
  }
  if (response.status === 403 && errorCode(value) === "username_required") {
    for (const listener of usernameRequiredListeners) listener();
  }
}

export function unwrap<T>(result: ApiResult<T>): T {
  if (result.error) {
    const value = result.error.value as { error?: { message?: unknown; code?: unknown; details?: unknown } } | null;
    const inner = value && typeof value === "object" ? value.error : undefined;
    const message = typeof inner?.message === "string" && inner.message ? inner.message : "request failed";
    const code = typeof inner?.code === "string" && inner.code ? inner.code : "internal";
    throw new ApiError(message, code, result.error.status, inner?.details);
  }
  return result.data as T;
}

type Caller = {
  get<T = unknown>(options?: RequestOptions): Promise<ApiResult<T>>;
  post<T = unknown>(body?: unknown, options?: RequestOptions): Promise<ApiResult<T>>;
  put<T = unknown>(body?: unknown, options?: RequestOptions): Promise<ApiResult<T>>;
  patch<T = unknown>(body?: unknown, options?: RequestOptions): Promise<ApiResult<T>>;
  delete<T = unknown>(body?: unknown, options?: RequestOptions): Promise<ApiResult<T>>;
};
export type PathNode = Caller & ((segment: string | number) => PathNode) & { readonly [segment: string]: PathNode };

function node(segments: string[]): PathNode {
  const call = (...args: unknown[]) => {
    const last = segments[segments.length - 1];
    const parent = segments.slice(0, -1);
    if (last !== undefined && METHODS.has(last) && (args.length === 0 || typeof args[0] !== "string")) {
      const path = parent.map((s) => `/${encodeURIComponent(s)}`).join("");
      if (last === "get") return request("get", path, undefined, (args[0] as RequestOptions) ?? {});
      return request(last as Method, path, args[0], (args[1] as RequestOptions) ?? {});
    }
    return node([...segments, String(args[0])]);
  };
  return new Proxy(call, {
    get(_target, property) {
      if (typeof property === "symbol") return undefined;
      if (property === "then") return undefined;
      return node([...segments, property]);
    },
  }) as PathNode;
}

export const api: PathNode = node([]);
