#!/usr/bin/env node
// Serves a publishing folder on 127.0.0.1 at the paths of the production content server:
//   /quorvel-production-catalog/ota/production/latest.json and the archives beside it,
//   /quorvel-production-catalog/downloads/linux/update.json and the packages,
//   /quorvel-production-catalog/maps/...
// The URL path maps onto the folder one to one. No directory listings, nothing outside the
// folder, GET and HEAD only. With --tls-cert and --tls-key it speaks HTTPS.
//
// Usage: node server.mjs --root DIR [--port N] [--tls-cert FILE --tls-key FILE]
// Port 0 picks a free port; the first line of stdout is "listening on URL".
import fs from "node:fs";
import fsp from "node:fs/promises";
import http from "node:http";
import https from "node:https";
import path from "node:path";

const CONTENT_TYPES = {
  ".json": "application/json",
  ".gz": "application/gzip",
  ".tgz": "application/gzip",
  ".sig": "text/plain; charset=utf-8",
  ".txt": "text/plain; charset=utf-8",
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".webp": "image/webp",
  ".pmtiles": "application/vnd.pmtiles",
  ".pbf": "application/x-protobuf",
  ".woff2": "font/woff2",
  ".AppImage": "application/vnd.appimage",
  ".deb": "application/vnd.debian.binary-package",
  ".minisig": "text/plain; charset=utf-8",
};

function usage(message) {
  if (message) console.error(`server.mjs: ${message}`);
  console.error("usage: node server.mjs --root DIR [--port N] [--tls-cert FILE --tls-key FILE]");
  process.exit(2);
}

function parseArguments(argv) {
  const options = { port: 0 };
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i];
    const value = argv[i + 1];
    if (name === "--help" || name === "-h") usage();
    if (value === undefined) usage(`${name} needs a value`);
    i++;
    if (name === "--root") options.root = value;
    else if (name === "--port") options.port = Number.parseInt(value, 10);
    else if (name === "--tls-cert") options.tlsCert = value;
    else if (name === "--tls-key") options.tlsKey = value;
    else usage(`unknown option ${name}`);
  }
  if (!options.root) usage("--root is required");
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) usage("--port must be 0 to 65535");
  if (Boolean(options.tlsCert) !== Boolean(options.tlsKey)) usage("--tls-cert and --tls-key go together");
  return options;
}

const options = parseArguments(process.argv.slice(2));
const root = fs.realpathSync(options.root);

function contentType(file) {
  const extension = path.extname(file);
  return CONTENT_TYPES[extension] ?? "application/octet-stream";
}

function send(response, status, text, head) {
  response.writeHead(status, {
    "content-type": "text/plain; charset=utf-8",
    "content-length": Buffer.byteLength(text),
  });
  response.end(head ? undefined : text);
}

// Resolves a request path inside the root, or returns null for anything that would leave
// it (dot segments, encoded slashes, NUL bytes, symbolic links pointing outside).
async function resolve(urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes("\0") || decoded.includes("\\")) return null;
  const segments = decoded.split("/").filter((segment) => segment !== "");
  if (segments.some((segment) => segment === "." || segment === "..")) return null;
  if (urlPath.split("/").some((segment) => /%2f/i.test(segment))) return null;
  const candidate = path.join(root, ...segments);
  let real;
  try {
    real = await fsp.realpath(candidate);
  } catch {
    return null;
  }
  if (real !== root && !real.startsWith(root + path.sep)) return null;
  return real;
}

async function handle(request, response) {
  const head = request.method === "HEAD";
  if (request.method !== "GET" && !head) {
    response.setHeader("allow", "GET, HEAD");
    send(response, 405, "method not allowed\n", head);
    return;
  }
  const urlPath = (request.url ?? "/").split(/[?#]/)[0];
  const file = await resolve(urlPath);
  const stat = file ? await fsp.stat(file).catch(() => null) : null;
  if (!stat?.isFile()) {
    send(response, 404, "not found\n", head);
    return;
  }
  response.writeHead(200, {
    "content-type": contentType(file),
    "content-length": stat.size,
    "cache-control": "no-cache",
    "last-modified": stat.mtime.toUTCString(),
  });
  if (head) {
    response.end();
    return;
  }
  const stream = fs.createReadStream(file);
  stream.on("error", () => response.destroy());
  stream.pipe(response);
}

function onRequest(request, response) {
  handle(request, response).catch((error) => {
    console.error(`server.mjs: ${request.url}: ${error.message}`);
    if (!response.headersSent) send(response, 500, "internal error\n", request.method === "HEAD");
    else response.destroy();
  });
}

const server = options.tlsCert
  ? https.createServer({ cert: fs.readFileSync(options.tlsCert), key: fs.readFileSync(options.tlsKey) }, onRequest)
  : http.createServer(onRequest);

server.listen(options.port, "127.0.0.1", () => {
  const { port } = server.address();
  const scheme = options.tlsCert ? "https" : "http";
  process.stdout.write(`listening on ${scheme}://127.0.0.1:${port}\n`);
});

for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => server.close(() => process.exit(0)));
}
