// A small static server for a built bundle tree, answering every path that names no file with
// the bootstrap page, as the program's asset protocol does. Pages carry the program's rule for
// scripts: modules of the bundle's own origin and the page's inline scripts by their hashes.
import { execFile } from "node:child_process";
import { readFile, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const REPOSITORY = fileURLToPath(new URL("../..", import.meta.url));
// The program's own publishing tool hashes the pages, so the policy admits exactly the inline
// scripts the program admits. The test run builds it in build-asan before the browser tests.
const PUBLISH = process.env.QUORVEL_PUBLISH ?? resolve(REPOSITORY, "build-asan/bin/quorvel-publish");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".woff2": "font/woff2",
  ".wasm": "application/wasm",
  ".txt": "text/plain",
};

/** Policies by page path and modification time: each page version is hashed once. */
const policies = new Map();

/** `script-src` admitting the inline scripts of the page at `file` by the hash of their exact text. */
export async function scriptPolicy(file) {
  const path = resolve(file);
  const key = `${path}\0${(await stat(path)).mtimeMs}`;
  if (!policies.has(key)) {
    const hashes = promisify(execFile)(PUBLISH, ["page-hashes", path]).then(({ stdout }) =>
      stdout.split("\n").filter(Boolean),
    );
    // A failed run is not kept, so that the next request tries again.
    hashes.catch(() => policies.delete(key));
    policies.set(key, hashes);
  }
  const hashes = await policies.get(key);
  return `script-src 'self' 'wasm-unsafe-eval' ${hashes.join(" ")}`;
}

export function serveBundle(root, port = 0) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    let file = join(root, path);
    try {
      if (!(await stat(file)).isFile()) throw new Error("not a file");
    } catch {
      file = join(root, "index.html");
    }
    const body = await readFile(file);
    const headers = {
      "content-type": TYPES[extname(file)] ?? "application/octet-stream",
    };
    if (extname(file) === ".html") {
      try {
        headers["content-security-policy"] = await scriptPolicy(file);
      } catch (error) {
        // Without the page's policy the page must not load at all: a page served without one
        // would pass tests that the program's own policy fails.
        res.writeHead(500, { "content-type": "text/plain" });
        res.end(`no script policy for ${file}: ${error.message}\n`);
        return;
      }
    }
    res.writeHead(200, headers);
    res.end(body);
  });
  return new Promise((resolve) => server.listen(port, "127.0.0.1", () => resolve(server)));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const server = await serveBundle(process.argv[2] ?? "dist-native", Number(process.argv[3] ?? 4173));
  console.log(`serving on http://127.0.0.1:${server.address().port}`);
}
