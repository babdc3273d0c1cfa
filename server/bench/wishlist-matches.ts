import fs from "node:fs";
import autocannon from "autocannon";
import { startServer } from "../test/server";
import { benchUser, measure, printResults, watchServer } from "./measure";
import { seedBoard } from "./wants";

// Open offers for wished items, both ways the client asks for them: one wishlist's board
// matches and the user's matches across all wishlists, for a 300-item wishlist against
// 10,000 open offers, beside the trivial route of the same server.
const server = await startServer({ LOG_LEVEL: "warn", QUORVEL_MAIL_LIMIT: "1000", QUORVEL_SIGNIN_LIMIT: "1000" });
watchServer(server.pid);
try {
  const auth = await benchUser(server.url, "bench_user");
  const { wishlistId } = await seedBoard(server, auth.authorization.slice("Bearer ".length));
  const get = (path: string): autocannon.Request => ({ method: "GET", path, headers: auth });
  // Warm up the statement caches and the JIT before measuring.
  for (const path of ["/v1/health", `/v1/wishlists/${wishlistId}/board-matches`, "/v1/me/matches"])
    await autocannon({ url: `${server.url}${path}`, connections: 4, amount: 200, headers: auth });
  const results = [
    await measure("trivial GET /v1/health", server.url, [get("/v1/health")]),
    await measure("GET wishlist board-matches", server.url, [get(`/v1/wishlists/${wishlistId}/board-matches`)]),
    await measure("GET /v1/me/matches", server.url, [get("/v1/me/matches")]),
  ];
  printResults(results);
} finally {
  await server.stop();
  fs.rmSync(server.dataDir, { recursive: true, force: true });
}
