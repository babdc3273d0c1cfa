// The session bearer token. Inside the program it lives in the shell's `auth.json` store so
// that it survives the web view's storage being cleared; elsewhere in local storage. Requests
// need it synchronously, so the stored value is read once at start into memory.
import { storeGet, storeSet } from "@/lib/native/ota";
import { hasNativeBridge } from "@/lib/native/platform";

export const TOKEN_KEY = "quorvel.authToken";

let current: string | null = null;
const listeners = new Set<(token: string | null) => void>();

export async function loadToken(): Promise<string | null> {
  if (hasNativeBridge()) current = await storeGet<string>("auth.json", TOKEN_KEY);
  else current = safeLocalGet(TOKEN_KEY);
  if (typeof current !== "string" || current === "") current = null;
  return current;
}

export function getToken(): string | null {
  return current;
}

export function setToken(token: string | null): void {
  current = token && token.length > 0 ? token : null;
  if (hasNativeBridge()) void storeSet("auth.json", TOKEN_KEY, current);
  else if (current) safeLocalSet(TOKEN_KEY, current);
  else safeLocalRemove(TOKEN_KEY);
  for (const listener of listeners) listener(current);
}

export function onTokenChange(listener: (token: string | null) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function safeLocalGet(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function safeLocalSet(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Storage may be full or disabled; the value then lasts for this page only.
  }
}

export function safeLocalRemove(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // See safeLocalSet.
  }
}
