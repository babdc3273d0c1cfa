import { loadConfig } from "./config";
import { migrate, openDatabase } from "./db/database";
import { buildApp } from "./app";
import { seed } from "./seed/seed";
import { seedDemoAccount } from "./seed/demo";
import { seedDemoWorld } from "./seed/demo-world";
import { startJobs } from "./jobs";

const config = loadConfig();
const { db, sqlite } = openDatabase(config.dataDir, config.databaseUrl);
await migrate(db);
await seed(db, sqlite, config.catalogDir);
const { app, ctx } = await buildApp(config, db);
if (config.seedDemo) {
  const demo = await seedDemoAccount(db);
  // A world that cannot be made (say, a catalogue without these sets) leaves the account usable.
  await seedDemoWorld(app, db).catch((error: unknown) => console.warn(String(error)));
  // Printed on purpose: the demonstration account exists only on development machines.
  console.log(`demo account: ${demo.email} / ${demo.password}`);
}
const stopJobs = startJobs(ctx, sqlite, app.log);
const address = await app.listen({ host: config.host, port: config.port });
console.log(`quorvel api listening on ${address}`);

let closing = false;
for (const signal of ["SIGINT", "SIGTERM"] as const) {
  process.on(signal, () => {
    if (closing) return;
    closing = true;
    stopJobs();
    app
      .close()
      .then(() => db.destroy())
      .finally(() => {
        sqlite?.close();
        process.exit(0);
      });
  });
}
