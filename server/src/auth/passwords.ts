import crypto from "node:crypto";
import { promisify } from "node:util";
import { ApiError } from "../http/errors";

const scryptAsync = promisify(crypto.scrypt) as (
  pw: string,
  salt: Buffer,
  len: number,
  opts: crypto.ScryptOptions,
) => Promise<Buffer>;

// Hashing runs on the thread pool that file and DNS work share too. Only a few hashes run at
// once and a short queue waits; beyond that the server is being flooded and says so at once
// instead of letting every sign-in wait behind the flood.
const MAX_CONCURRENT_HASHES = 2;
const MAX_WAITING_HASHES = 32;
let running = 0;
const waiting: Array<() => void> = [];

async function scrypt(pw: string, salt: Buffer, len: number, opts: crypto.ScryptOptions): Promise<Buffer> {
  if (running >= MAX_CONCURRENT_HASHES) {
    if (waiting.length >= MAX_WAITING_HASHES) {
      throw new ApiError(429, "rate_limited", "too many requests, try again shortly");
    }
    await new Promise<void>((resolve) => waiting.push(resolve));
  } else {
    running += 1;
  }
  try {
    return await scryptAsync(pw, salt, len, opts);
  } finally {
    // The slot passes straight to the next in line, so `running` counts it still.
    const next = waiting.shift();
    if (next) next();
    else running -= 1;
  }
}

// scrypt cost parameters; N = 2^15 takes tens of milliseconds, which is slow for an attacker
// guessing offline and still quick for one sign-in.
const N = 32768;
const R = 8;
const P = 1;
const KEY_LENGTH = 64;
const MAX_MEMORY = 64 * 1024 * 1024;

export async function hashPassword(password: string): Promise<string> {
  const salt = crypto.randomBytes(16);
  const key = await scrypt(password.normalize("NFKC"), salt, KEY_LENGTH, { N, r: R, p: P, maxmem: MAX_MEMORY });
  return ["scrypt", N, R, P, salt.toString("base64"), key.toString("base64")].join("$");
}

export async function verifyPassword(password: string, stored: string | null): Promise<boolean> {
  // Without a stored hash we still spend the same work, so the answer time does not tell
  // whether an account exists.
  const parts = (stored ?? `scrypt$${N}$${R}$${P}$${Buffer.alloc(16).toString("base64")}$`).split("$");
  if (parts.length !== 6 || parts[0] !== "scrypt") return false;
  const [, n, r, p, salt, expected] = parts;
  const key = await scrypt(password.normalize("NFKC"), Buffer.from(salt, "base64"), KEY_LENGTH, {
    N: Number(n),
    r: Number(r),
    p: Number(p),
    maxmem: MAX_MEMORY,
  });
  const want = Buffer.from(expected, "base64");
  return stored !== null && want.length === key.length && crypto.timingSafeEqual(want, key);
}
