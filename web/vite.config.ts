import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { paraglideVitePlugin } from "@inlang/paraglide-js";
import { fileURLToPath } from "node:url";

// The bundle the program carries is the "native" target; `QUORVEL_TARGET=web` builds the
// browser edition. The API origin is fixed at build time for the native target.
const target = process.env.QUORVEL_TARGET === "web" ? "web" : "native";
const apiOrigin = process.env.QUORVEL_API_ORIGIN || "https://api.quorvel.app";
const contentOrigin = process.env.QUORVEL_CONTENT_ORIGIN || "https://cdn.quorvel.app";
const outDir = process.env.QUORVEL_WEB_OUT || "dist-native";

// Modules the native side and the bundle tooling find by their base name. A group also takes
// the dependencies of its modules, so the module others depend on is captured first.
const namedModules: Array<[string, RegExp, number]> = [
  ["platform", /src\/lib\/native\/platform\.ts$/, 30],
  ["native-plugin", /src\/lib\/native\/native-plugin\.ts$/, 20],
  ["ota", /src\/lib\/native\/ota\.ts$/, 10],
];

export default defineConfig({
  plugins: [
    react(),
    tailwindcss(),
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
    __QUORVEL_TARGET__: JSON.stringify(target),
    __QUORVEL_API_ORIGIN__: JSON.stringify(apiOrigin),
    __QUORVEL_CONTENT_ORIGIN__: JSON.stringify(contentOrigin),
  },
  publicDir: false,
  build: {
    outDir,
    emptyOutDir: true,
    manifest: true,
    target: "es2022",
    sourcemap: false,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 1024,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: { index: fileURLToPath(new URL("./src/main.tsx", import.meta.url)) },
      output: {
        entryFileNames: "assets/[name]-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: (asset) =>
          asset.names.some((n) => n === "index.css" || n === "style.css")
            ? "assets/styles-[hash:8][extname]"
            : "assets/[name]-[hash:8][extname]",
        codeSplitting: {
          groups: namedModules.map(([name, test, priority]) => ({ name, test, priority })),
        },
      },
    },
  },
});
