import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    // The shared domain module lives in the web workspace; its rules are tested from here so
    // that the server's test run covers everything the server relies on.
    include: ['test/**/*.test.ts', '../web/src/domain/**/*.test.ts'],
    globalSetup: ['test/global-setup.ts'],
    testTimeout: 20_000,
    hookTimeout: 120_000,
  },
});
