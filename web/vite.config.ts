import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { tanstackStart } from "@tanstack/react-start/plugin/vite";
import { paraglideVitePlugin } from "@inlang/paraglide-js";
import { fileURLToPath } from "node:url";

// The bundle the program carries is the "native" target; `QUORVEL_TARGET=web` builds the
// browser edition. The API origin is fixed at build time for the native target.
const target = process.env.QUORVEL_TARGET === "web" ? "web" : "native";
const apiOrigin = process.env.QUORVEL_API_ORIGIN || "https://api.quorvel.app";
const contentOrigin = process.env.QUORVEL_CONTENT_ORIGIN || "https://cdn.quorvel.app";
const outDir = process.env.QUORVEL_WEB_OUT || "dist-native";
// The server half of the build only exists to prerender the bootstrap page; it is written
// beside the bundle tree and removed once the page is out.
const serverOutDir = `${outDir}.server`;

// Modules the native side and the bundle tooling find by their base name. A group also takes
// the dependencies of its modules, so the module others depend on is captured first.
const namedModules: Array<[string, RegExp, number]> = [
  ["platform", /src\/lib\/native\/platform\.ts$/, 30],
  ["native-plugin", /src\/lib\/native\/native-plugin\.ts$/, 20],
  ["ota", /src\/lib\/native\/ota\.ts$/, 10],
  // zod and the setting that keeps it from probing for eval (which the page's policy refuses)
  // share one module, so the setting is made before any other module builds a schema.
  ["zod", /node_modules\/zod\/|src\/lib\/zod-config\.ts$/, 5],
];

export default defineConfig({
  plugins: [
    // The bootstrap page is the prerendered output of the root route for `/` without a session
    // (single-page mode: only the root route runs ahead of time). The route tree is written in
    // code, so the route generator is shown the root route alone; everything else it would
    // take for a file route is ignored.
    tanstackStart({
      srcDirectory: "src",
      client: { entry: "main.tsx" },
      router: {
        entry: "router.tsx",
        routesDirectory: "routes",
        routeFileIgnorePattern: "^(?!__root\\.tsx$)",
        generatedRouteTree: "../node_modules/.quorvel/route-tree.gen.ts",
        disableLogging: true,
      },
      spa: { enabled: true, maskPath: "/", prerender: { outputPath: "/index", crawlLinks: false, retryCount: 0 } },
      prerender: { autoStaticPathsDiscovery: false, failOnError: true },
      sitemap: { enabled: false },
    }),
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
  environments: {
    client: {
      build: {
        outDir,
        rolldownOptions: {
          output: {
            entryFileNames: "assets/[name]-[hash:8].js",
            chunkFileNames: "assets/[name]-[hash:8].js",
            assetFileNames: (asset) =>
              asset.names.some((n) => n === "index.css" || n === "style.css" || n === "main.css")
                ? "assets/styles-[hash:8][extname]"
                : "assets/[name]-[hash:8][extname]",
            codeSplitting: {
              groups: namedModules.map(([name, test, priority]) => ({ name, test, priority })),
            },
          },
        },
      },
    },
    // Bundled whole and minified: the stream helpers the serializer writes into the page are
    // the text of its own functions, and the page is kept to a single compact line.
    ssr: { resolve: { noExternal: true }, build: { outDir: serverOutDir, emptyOutDir: true, minify: true } },
  },
  build: {
    outDir,
    emptyOutDir: true,
    manifest: true,
    target: "es2022",
    sourcemap: false,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 1024,
    modulePreload: { polyfill: false },
  },
});
