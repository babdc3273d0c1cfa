import { defineConfig, mergeConfig } from "vitest/config";
import base from "../vitest.config.ts";

// Client benchmarks: screens drawn in jsdom, timed by Vitest's bench runner.
export default mergeConfig(
  base,
  defineConfig({ test: { include: [], benchmark: { include: ["bench/**/*.bench.tsx"] } } }),
);
