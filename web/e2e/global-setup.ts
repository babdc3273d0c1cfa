// Builds the bundle against a private API server, starts that server with a fresh data
// directory and serves the bundle the way the program's asset protocol does.
import { spawn, execFileSync, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { TestProject } from "vitest/node";
import { serveBundle } from "./serve.mjs";

const web = resolve(import.meta.dirname, "..");
const repo = resolve(web, "..");
const API_PORT = Number(process.env.E2E_API_PORT ?? 18787);
const WEB_PORT = Number(process.env.E2E_WEB_PORT ?? 18788);

async function waitFor(url: string, ms: number) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // not up yet
    }
    await new Promise((r) => setTimeout(r, 250));
  }
  throw new Error(`${url} did not come up`);
}

export default async function setup(project: TestProject) {
  const api = `http://127.0.0.1:${API_PORT}`;
  const env = { ...process.env, QUORVEL_API_ORIGIN: api, QUORVEL_WEB_OUT: "dist-e2e" };
  execFileSync("npx", ["vite", "build", "--logLevel", "error"], { cwd: web, env, stdio: "inherit" });
  execFileSync("node", ["scripts/finish-bundle.mjs"], { cwd: web, env, stdio: "inherit" });

  const dataDir = mkdtempSync(join(tmpdir(), "quorvel-e2e-"));
  const server: ChildProcess = spawn("npm", ["--prefix", "server", "start"], {
    cwd: repo,
    env: {
      ...process.env,
      PORT: String(API_PORT),
      QUORVEL_DATA_DIR: dataDir,
      QUORVEL_SEED_DEMO: "1",
      QUORVEL_MAIL_LIMIT: "1000",
      QUORVEL_SIGNIN_LIMIT: "1000",
      QUORVEL_REALTIME_TICKET_LIMIT: "1000",
      QUORVEL_CORS_ORIGINS: `http://127.0.0.1:${WEB_PORT}`,
    },
    stdio: ["ignore", "ignore", "inherit"],
    detached: true,
  });
  await waitFor(`${api}/v1/meta`, 120_000);
  const site = await serveBundle(resolve(web, "dist-e2e"), WEB_PORT);

  project.provide("webOrigin", `http://127.0.0.1:${WEB_PORT}`);
  project.provide("apiOrigin", api);
  project.provide("dataDir", dataDir);
  return async () => {
    site.close();
    if (server.pid) process.kill(-server.pid, "SIGTERM");
    rmSync(dataDir, { recursive: true, force: true });
  };
}

declare module "vitest" {
  export interface ProvidedContext {
    webOrigin: string;
    apiOrigin: string;
    dataDir: string;
  }
}
