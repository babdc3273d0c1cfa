import fs from "node:fs";
import type { TestProject } from "vitest/node";
import { startServer } from "./server";

declare module "vitest" {
  export interface ProvidedContext {
    baseUrl: string;
    dataDir: string;
  }
}

// One server with a fresh database serves every contract test; tests keep apart by
// signing up their own users.
export default async function setup(project: TestProject) {
  const server = await startServer({
    QUORVEL_PING_MS: "300",
    QUORVEL_SIGNIN_LIMIT: "10",
    QUORVEL_SIGNIN_CLIENT_LIMIT: "100000",
    QUORVEL_MAIL_LIMIT: "100000",
    QUORVEL_STRICT_ANSWERS: "1",
  });
  project.provide("baseUrl", server.url);
  project.provide("dataDir", server.dataDir);
  return async () => {
    await server.stop();
    fs.rmSync(server.dataDir, { recursive: true, force: true });
  };
}
