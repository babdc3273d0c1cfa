// Completes the bundle tree after `vite build`: the bootstrap page, the offline page, the bundle
// marker, the web manifest, robots.txt and the brand files; then checks the tree's rules.
import { readFile, writeFile, readdir, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { writeBrand } from "./brand.mjs";
import { fallbackRootState } from "./root-state.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const out = join(web, process.env.QUORVEL_WEB_OUT || "dist-native");
const native = process.env.QUORVEL_TARGET !== "web";
const apiOrigin = process.env.QUORVEL_API_ORIGIN || "https://api.quorvel.app";
const pkg = JSON.parse(await readFile(join(web, "package.json"), "utf8"));

export const APP_VERSION = pkg.version;
export const BUNDLE_VERSION = `${pkg.version}+local`;
const DESCRIPTION = "Track your Pokémon TCG collection and trade with collectors near you.";
const ASSET_NAME = /^[A-Za-z0-9_.-]+-[A-Za-z0-9_-]{8}\.(js|css|wasm|woff2)$/;

const manifest = JSON.parse(await readFile(join(out, ".vite", "manifest.json"), "utf8"));
const entryKey = Object.keys(manifest).find((k) => manifest[k].isEntry);
if (!entryKey) throw new Error("vite manifest has no entry");

// The main module first, then every module it imports statically, in first-seen order.
function staticClosure(key, seen = new Set()) {
  if (seen.has(key)) return seen;
  seen.add(key);
  for (const dep of manifest[key].imports ?? []) staticClosure(dep, seen);
  return seen;
}
const rootKeys = [...staticClosure(entryKey)];
const rootModules = rootKeys.map((k) => `/${manifest[k].file}`);
const landingKey = Object.keys(manifest).find((k) => /features\/landing\/landing-page\.tsx$/.test(k));
const landingModules = landingKey ? [...staticClosure(landingKey)].map((k) => `/${manifest[k].file}`).filter((f) => !rootModules.includes(f)) : [];
const styles = [...new Set(rootKeys.flatMap((k) => manifest[k].css ?? []))];
const stylesheet = styles.find((f) => /\/styles-/.test(f));
if (!stylesheet) throw new Error("main stylesheet missing");

const bootstrap = async (name) => (await readFile(join(web, "bootstrap", name), "utf8")).trim();
const json = (value) => JSON.stringify(value).replace(/</g, "\\u003c");
const attr = (s) => s.replace(/&/g, "&amp;").replace(/"/g, "&quot;");

function preconnects() {
  let origin;
  try {
    const url = new URL(apiOrigin);
    if (url.protocol !== "https:" && url.protocol !== "http:") return "";
    origin = url.origin;
  } catch {
    return "";
  }
  return `<link rel="preconnect" href="${attr(origin)}"/><link rel="preconnect" href="${attr(origin)}" crossorigin="use-credentials"/>`;
}

const rootState = fallbackRootState({ preload: rootModules, mainModule: rootModules[0], now: Date.now() });
const viewport = native
  ? "width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no, viewport-fit=cover"
  : "width=device-width, initial-scale=1, viewport-fit=cover";

const head = [
  `<meta charset="utf-8"/>`,
  `<meta name="viewport" content="${viewport}"/>`,
  `<link rel="stylesheet" href="/${stylesheet}"/>`,
  `<meta name="theme-color" media="(prefers-color-scheme: light)" content="#ffffff"/>`,
  `<meta name="theme-color" media="(prefers-color-scheme: dark)" content="#09090b"/>`,
  `<title>Quorvel</title>`,
  `<meta name="description" content="${attr(DESCRIPTION)}"/>`,
  `<meta name="mobile-web-app-capable" content="yes"/>`,
  `<meta name="apple-mobile-web-app-capable" content="yes"/>`,
  `<meta name="apple-mobile-web-app-title" content="Quorvel"/>`,
  `<meta name="apple-mobile-web-app-status-bar-style" content="default"/>`,
  ...[...rootModules, ...landingModules].map((href) => `<link rel="modulepreload" href="${href}"/>`),
  preconnects(),
  `<link rel="icon" href="/favicon.ico" sizes="32x32"/>`,
  `<link rel="icon" href="/brand/quorvel-favicon.svg" type="image/svg+xml"/>`,
  `<link rel="apple-touch-icon" href="/icons/apple-touch-icon.png"/>`,
  native ? `<script>${await bootstrap("boot-diagnostics.js")}</script>` : "",
  `<script>${await bootstrap("theme.js")}</script>`,
  `<script>window.__QUORVEL__=${json({ apiUrl: apiOrigin, build: null })}</script>`,
].join("");

const body = [
  `<script data-tsr-stream-part>${(await bootstrap("stream-data.js")).replace("__ROOT_STATE__", () => json(rootState))}</script>`,
  `<script type="module" async src="${rootModules[0]}"></script>`,
  `<script>/*$tsr-stream-boundary*/document.currentScript.remove()</script>`,
  `<script>self.$_TSR&&($_TSR.queries.close(),$_TSR.e());document.currentScript.remove()</script>`,
].join("");

await writeFile(join(out, "index.html"), `<!DOCTYPE html><html lang="en"><head>${head}</head><body>${body}</body></html>`);
await writeFile(join(out, "offline.html"), await readFile(join(web, "bootstrap", "offline.html"), "utf8"));

const now = new Date();
const marker = {
  bundleVersion: BUNDLE_VERSION,
  appVersion: APP_VERSION,
  commit: null,
  createdAt: now.toISOString(),
  builtAt: new Date(Math.max(Date.now(), now.getTime() + 1)).toISOString(),
  nativeApiLevel: 2,
};
if (marker.createdAt.length !== 24) throw new Error(`createdAt must be 24 characters: ${marker.createdAt}`);
await writeFile(join(out, "quorvel-bundle.json"), JSON.stringify(marker, null, 2) + "\n");

await writeFile(join(out, "manifest.json"), JSON.stringify({
  id: "/", name: "Quorvel", short_name: "Quorvel", description: DESCRIPTION, lang: "en", start_url: "/", scope: "/",
  display: "standalone", orientation: "any", theme_color: "#F5C400", background_color: "#09090b",
  categories: ["entertainment", "lifestyle", "shopping"],
  icons: [
    { src: "/icons/icon-192.png", sizes: "192x192", type: "image/png", purpose: "any" },
    { src: "/icons/icon-512.png", sizes: "512x512", type: "image/png", purpose: "any" },
    { src: "/icons/maskable-192.png", sizes: "192x192", type: "image/png", purpose: "maskable" },
    { src: "/icons/maskable-512.png", sizes: "512x512", type: "image/png", purpose: "maskable" },
    { src: "/brand/quorvel-appicon.svg", sizes: "any", type: "image/svg+xml", purpose: "any" },
  ],
}, null, 2) + "\n");
await writeFile(join(out, "robots.txt"), "User-agent: *\nDisallow:\n");
await writeBrand(out);
await rm(join(out, ".vite"), { recursive: true, force: true });

// The native side and OTA tooling rely on these; a build that breaks them must fail here.
const assets = await readdir(join(out, "assets"));
const bad = assets.filter((f) => !ASSET_NAME.test(f));
if (bad.length) throw new Error(`asset names without an 8-character hash: ${bad.join(", ")}`);
for (const base of ["index", "native-plugin", "platform", "ota", "styles"]) {
  if (!assets.some((f) => f.startsWith(`${base}-`) && f.length === base.length + 1 + 8 + (f.endsWith(".css") ? 4 : 3))) throw new Error(`named module missing: ${base}`);
}
for (const required of ["index.html", "offline.html", "quorvel-bundle.json", "favicon.ico"]) {
  if (!existsSync(join(out, required))) throw new Error(`missing ${required}`);
}
console.log(`bundle ${BUNDLE_VERSION}: ${assets.length} assets, ${rootModules.length} root modules -> ${out}`);
