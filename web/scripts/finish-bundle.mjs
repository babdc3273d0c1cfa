// Completes the bundle tree after `vite build`, which prerendered the bootstrap page: the page's
// first-screen preloads, the offline page, the bundle marker, the web manifest, robots.txt and
// the brand files; then checks the tree's rules.
import { readFile, writeFile, readdir, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { writeBrand } from "./brand.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const out = join(web, process.env.QUORVEL_WEB_OUT || "dist-native");
const native = process.env.QUORVEL_TARGET !== "web";
const apiOrigin = process.env.QUORVEL_API_ORIGIN || "https://api.quorvel.app";
const pkg = JSON.parse(await readFile(join(web, "package.json"), "utf8"));

export const APP_VERSION = pkg.version;
// A release names its bundle; every other build is a local one.
export const BUNDLE_VERSION = process.env.QUORVEL_BUNDLE_VERSION || `${pkg.version}+local`;
const DESCRIPTION = "Track your Pokémon TCG collection and trade with collectors near you.";
const ASSET_NAME = /^[A-Za-z0-9_.-]+-[A-Za-z0-9_-]{8}\.(js|css|wasm|woff2)$/;
const json = (value) => JSON.stringify(value).replace(/</g, "\\u003c");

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

// The bootstrap page is the root route prerendered by the router framework during `vite build`.
// It preloads what the root route needs; the module of the `/` page is added here, after those,
// because in single-page mode only the root route is rendered ahead of time and the first
// screen of most starts is that page.
const page = await readFile(join(out, "index.html"), "utf8");
const rootModules = [...staticClosure(entryKey)].map((k) => `/${manifest[k].file}`);
const landingKey = Object.keys(manifest).find((k) => /features\/landing\/landing-page\.tsx$/.test(k));
if (!landingKey) throw new Error("the landing page module is missing from the build");
const preloaded = new Set([...page.matchAll(/<link rel="modulepreload" href="([^"]+)"/g)].map((m) => m[1]));
const landingModules = [...staticClosure(landingKey)]
  .map((k) => `/${manifest[k].file}`)
  .filter((f) => !preloaded.has(f) && !rootModules.includes(f));
const lastPreload = /<link rel="modulepreload"[^>]*\/>(?![\s\S]*<link rel="modulepreload")/.exec(page);
if (!lastPreload) throw new Error("the prerendered page has no module preloads");
const at = lastPreload.index + lastPreload[0].length;
const html =
  page.slice(0, at) +
  landingModules.map((href) => `<link rel="modulepreload" href="${href}" fetchPriority="low"/>`).join("") +
  page.slice(at);
checkBootstrapPage(html, rootModules[0]);
await writeFile(join(out, "index.html"), html);

/** The order of the page's parts that the program and the boot sequence rely on. */
function checkBootstrapPage(text, mainModule) {
  const fail = (why) => {
    throw new Error(`bootstrap page: ${why}`);
  };
  if (text.includes("\n")) fail("must be one line");
  if (!text.startsWith('<!DOCTYPE html><html lang="en">')) fail('must start with <html lang="en">');
  const head = text.slice(0, text.indexOf("</head>"));
  const body = text.slice(text.indexOf("<body>"), text.indexOf("</body>"));
  const scripts = (part) =>
    [...part.matchAll(/<script([^>]*)>([\s\S]*?)<\/script>/g)].map((m) => ({ attrs: m[1], text: m[2] }));
  const inHead = scripts(head);
  if (inHead.length !== (native ? 3 : 2) || inHead.some((s) => /\bsrc=/.test(s.attrs)))
    fail(`head must end in ${native ? 3 : 2} inline scripts`);
  if (inHead.at(-1).text !== `window.__QUORVEL__=${json({ apiUrl: apiOrigin, build: null })}`)
    fail("runtime configuration script differs");
  const inBody = scripts(body);
  const roles = [
    (s) => /\bdata-tsr-stream-part\b/.test(s.attrs),
    (s) => s.attrs.includes(`src="${mainModule}"`) && /\btype="module"/.test(s.attrs) && /\basync\b/.test(s.attrs),
    (s) => s.text.includes("/*$tsr-stream-boundary*/"),
    (s) => s.text.includes("$_TSR.e()"),
  ];
  if (inBody.length !== roles.length || !roles.every((role, i) => role(inBody[i])))
    fail("body must hold the stream data, main module, boundary and end scripts in order");
  if (body.replace(/<script[\s\S]*?<\/script>/g, "") !== "<body>") fail("body must hold no markup");
  const firstPreload = /<link rel="modulepreload" href="([^"]+)"/.exec(head);
  if (firstPreload?.[1] !== mainModule) fail("the main module must be preloaded first");
}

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
await writeFile(join(out, "quorvel-bundle.json"), `${JSON.stringify(marker, null, 2)}\n`);

await writeFile(
  join(out, "manifest.json"),
  `${JSON.stringify(
    {
      id: "/",
      name: "Quorvel",
      short_name: "Quorvel",
      description: DESCRIPTION,
      lang: "en",
      start_url: "/",
      scope: "/",
      display: "standalone",
      orientation: "any",
      theme_color: "#F5C400",
      background_color: "#09090b",
      categories: ["entertainment", "lifestyle", "shopping"],
      icons: [
        { src: "/icons/icon-192.png", sizes: "192x192", type: "image/png", purpose: "any" },
        { src: "/icons/icon-512.png", sizes: "512x512", type: "image/png", purpose: "any" },
        { src: "/icons/maskable-192.png", sizes: "192x192", type: "image/png", purpose: "maskable" },
        { src: "/icons/maskable-512.png", sizes: "512x512", type: "image/png", purpose: "maskable" },
        { src: "/brand/quorvel-appicon.svg", sizes: "any", type: "image/svg+xml", purpose: "any" },
      ],
    },
    null,
    2,
  )}\n`,
);
await writeFile(join(out, "robots.txt"), "User-agent: *\nDisallow:\n");
await writeBrand(out);
await rm(join(out, ".vite"), { recursive: true, force: true });
await rm(`${out}.server`, { recursive: true, force: true });

// The native side and OTA tooling rely on these; a build that breaks them must fail here.
const assets = await readdir(join(out, "assets"));
const bad = assets.filter((f) => !ASSET_NAME.test(f));
if (bad.length) throw new Error(`asset names without an 8-character hash: ${bad.join(", ")}`);
for (const base of ["index", "native-plugin", "platform", "ota", "styles"]) {
  if (!assets.some((f) => f.startsWith(`${base}-`) && f.length === base.length + 1 + 8 + (f.endsWith(".css") ? 4 : 3)))
    throw new Error(`named module missing: ${base}`);
}
for (const required of ["index.html", "offline.html", "quorvel-bundle.json", "favicon.ico"]) {
  if (!existsSync(join(out, required))) throw new Error(`missing ${required}`);
}
console.log(`bundle ${BUNDLE_VERSION}: ${assets.length} assets, ${rootModules.length} root modules -> ${out}`);
