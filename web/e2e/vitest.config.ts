import { defineConfig } from "vitest/config";

// Browser tests: the built bundle in Debian's Chromium against the reference API server.
export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    globalSetup: ["e2e/global-setup.ts"],
    testTimeout: 60_000,
    hookTimeout: 180_000,
    fileParallelism: false,
  },
});
