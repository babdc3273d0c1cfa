import { defineConfig } from "vitest/config";
import { paraglideVitePlugin } from "@inlang/paraglide-js";
import { fileURLToPath } from "node:url";

export default defineConfig({
  plugins: [
    paraglideVitePlugin({
      project: "./project.inlang",
      outdir: "./src/paraglide",
      strategy: ["cookie", "localStorage", "preferredLanguage", "baseLocale"],
      cookieName: "quorvel_locale",
      emitTsDeclarations: true,
    }),
  ],
  resolve: { alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) } },
  define: {
    __QUORVEL_TARGET__: JSON.stringify("native"),
    __QUORVEL_API_ORIGIN__: JSON.stringify("https://api.test"),
    __QUORVEL_CONTENT_ORIGIN__: JSON.stringify("https://cdn.test"),
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
  },
});
