// The bundle tree as the native side and the OTA tooling read it, built once for this file.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { createContext, runInContext } from "node:vm";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const web = resolve(import.meta.dirname, "..");
const out = join(web, "dist-test");
let html = "";

beforeAll(() => {
  const env = { ...process.env, QUORVEL_WEB_OUT: "dist-test", QUORVEL_API_ORIGIN: "https://api.example.test" };
  execFileSync("npx", ["vite", "build", "--logLevel", "error"], { cwd: web, env, stdio: "ignore" });
  execFileSync("node", ["scripts/finish-bundle.mjs"], { cwd: web, env, stdio: "ignore" });
  html = readFileSync(join(out, "index.html"), "utf8");
}, 180_000);
afterAll(() => rmSync(out, { recursive: true, force: true }));

const inlineScripts = (page: string) =>
  [...page.matchAll(/<script(?![^>]*\bsrc=)([^>]*)>([\s\S]*?)<\/script>/g)].map((m) => ({ attrs: m[1]!, text: m[2]! }));

describe("bundle tree", () => {
  it("writes the bundle marker in its exact form", () => {
    const text = readFileSync(join(out, "quorvel-bundle.json"), "utf8");
    const marker = JSON.parse(text);
    expect(Object.keys(marker)).toEqual([
      "bundleVersion",
      "appVersion",
      "commit",
      "createdAt",
      "builtAt",
      "nativeApiLevel",
    ]);
    expect(marker).toMatchObject({
      bundleVersion: "1.58.0+local",
      appVersion: "1.58.0",
      commit: null,
      nativeApiLevel: 2,
    });
    expect(marker.createdAt).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(marker.builtAt >= marker.createdAt).toBe(true);
    expect(text).toBe(`${JSON.stringify(marker, null, 2)}\n`);
  });

  it("names every asset with an 8-character hash and has the named modules", () => {
    const assets = readdirSync(join(out, "assets"));
    for (const file of assets) expect(file).toMatch(/^[A-Za-z0-9_.-]+-[A-Za-z0-9_-]{8}\.(js|css|wasm|woff2)$/);
    for (const base of ["index", "native-plugin", "platform", "ota"])
      expect(assets.some((f) => new RegExp(`^${base}-[A-Za-z0-9_-]{8}\\.js$`).test(f))).toBe(true);
    expect(assets.filter((f) => /^styles-[A-Za-z0-9_-]{8}\.css$/.test(f))).toHaveLength(1);
    expect(assets.filter((f) => f.endsWith(".woff2"))).toHaveLength(14);
    const css = readFileSync(join(out, "assets", assets.find((f) => f.startsWith("styles-"))!), "utf8");
    expect(css.match(/font-display:\s*swap/g)?.length).toBe(14);
  });

  it("orders the bootstrap page's head as the native side expects", () => {
    expect(html).toMatch(
      /^<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"\/><meta name="viewport" content="width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no, viewport-fit=cover"\/><link rel="stylesheet" href="\/assets\/styles-[A-Za-z0-9_-]{8}\.css"/i,
    );
    expect(html).not.toContain("\n");
    const head = html.slice(0, html.indexOf("</head>"));
    const order = [
      'rel="stylesheet"',
      'content="#ffffff"',
      'content="#09090b"',
      "<title>Quorvel</title>",
      'name="description"',
      'name="mobile-web-app-capable"',
      'name="apple-mobile-web-app-status-bar-style"',
      'rel="modulepreload"',
      'rel="preconnect" href="https://api.example.test"/>',
      'crossorigin="use-credentials"',
      'href="/favicon.ico" sizes="32x32"',
      'href="/brand/quorvel-favicon.svg" type="image/svg+xml"',
      'rel="apple-touch-icon"',
      "<script>",
    ];
    const positions = order.map((part) => head.indexOf(part));
    expect(positions.every((p) => p >= 0)).toBe(true);
    expect([...positions].sort((a, b) => a - b)).toEqual(positions);
    // Nothing but the inline scripts follows the icons.
    expect(head.slice(head.indexOf('rel="apple-touch-icon"')).replace(/<script>[\s\S]*?<\/script>/g, "")).toMatch(
      /^rel="apple-touch-icon" href="\/icons\/apple-touch-icon.png"\/>$/,
    );
    const preloads = [...head.matchAll(/rel="modulepreload" href="([^"]+)"/g)].map((m) => m[1]);
    expect(preloads[0]).toMatch(/^\/assets\/index-[A-Za-z0-9_-]{8}\.js$/);
    expect(preloads.at(-1)).toMatch(/^\/assets\/landing-page-/);
    expect(new Set(preloads).size).toBe(preloads.length);
    for (const href of preloads) expect(existsSync(join(out, href))).toBe(true);
  });

  it("carries six inline scripts: three in the head, the stream scripts around the main module in the body", () => {
    const scripts = inlineScripts(html);
    expect(scripts).toHaveLength(6);
    const [diagnostics, theme, config, stream, boundary, end] = scripts;
    expect(diagnostics!.text).toContain('"plugin:log|log"');
    expect(theme!.text).toContain('localStorage.getItem("quorvel_theme")');
    expect(config!.text).toBe('window.__QUORVEL__={"apiUrl":"https://api.example.test","build":null}');
    expect(stream!.attrs).toContain("data-tsr-stream-part");
    expect(boundary!.text).toContain("/*$tsr-stream-boundary*/");
    expect(end!.text).toContain("$_TSR.e()");
    const body = html.slice(html.indexOf("<body>"), html.indexOf("</body>"));
    expect(body.replace(/<script[\s\S]*?<\/script>/g, "")).toBe("<body>");
    const parts = [...body.matchAll(/<script([^>]*)>/g)].map((m) => m[1]);
    expect(parts).toHaveLength(4);
    expect(parts[0]).toContain("data-tsr-stream-part");
    expect(parts[1]).toMatch(/^ type="module" async(="")? src="\/assets\/index-[A-Za-z0-9_-]{8}\.js"$/);
  });

  it("prerenders the signed-out root state in the router's stream, which ends once hydrated and closed", async () => {
    const [, , , stream, boundary, end] = inlineScripts(html);
    const removed: string[] = [];
    const script = (name: string) => ({ previousElementSibling: null, remove: () => removed.push(name) });
    const page: Record<string, unknown> & { document: { currentScript: unknown } } = {
      ReadableStream,
      document: { currentScript: null },
    };
    page.self = page;
    createContext(page);
    for (const [name, part] of [
      ["stream", stream],
      ["boundary", boundary],
    ] as const) {
      page.document.currentScript = script(name);
      runInContext(part!.text, page);
    }
    const tsr = page.$_TSR as { router: Dehydrated; h(): void };
    type Dehydrated = {
      manifest: { routes: Record<string, { preloads: string[]; scripts: Array<{ attrs: Record<string, unknown> }> }> };
      matches: Array<Record<string, unknown>>;
      dehydratedData: { query: { initial?: unknown; stream: ReadableStream } };
    };
    const { manifest, matches, dehydratedData } = tsr.router;

    // One match, the root route, rendered ahead of time with the context computed without a session.
    expect(matches).toHaveLength(1);
    expect(matches[0]).toMatchObject({ s: "success", ssr: true, u: expect.any(Number) });
    const root = matches[0]!.b as { meta: { editionFeatures: Record<string, boolean> } };
    expect(root).toMatchObject({
      theme: "system",
      me: null,
      restriction: null,
      meta: {
        fallback: true,
        currency: "PHP",
        edition: "ph",
        locales: ["en", "de", "tl", "fr", "es", "it", "pt"],
        catalogLangs: ["en", "ja"],
        fx: { date: null, perUsd: { USD: 1 } },
        freshness: { catalog: { lastSuccessAt: null, stale: true } },
      },
    });
    expect(Object.values(root.meta.editionFeatures)).toEqual(Array(9).fill(true));

    // The root route's module list is the head's preloads without the `/` page's modules.
    const headPreloads = [...html.matchAll(/rel="modulepreload" href="([^"]+)"/g)].map((m) => m[1]);
    const rootRoute = manifest.routes.__root__!;
    expect(headPreloads.slice(0, rootRoute.preloads.length)).toEqual(rootRoute.preloads);
    expect(rootRoute.scripts).toEqual([{ attrs: { type: "module", async: true, src: rootRoute.preloads[0] } }]);

    // The data cache travels as a stream that is empty and that the end script closes.
    expect(dehydratedData.query.initial).toBeUndefined();
    const reader = dehydratedData.query.stream.getReader();
    const first = reader.read();
    page.document.currentScript = script("end");
    runInContext(end!.text, page);
    expect(await first).toEqual({ done: true, value: undefined });
    expect(removed).toEqual(["stream", "boundary", "end"]);

    // The stream state lives until the client has hydrated and the stream has ended.
    expect(page.$_TSR).toBeDefined();
    tsr.h();
    expect(page.$_TSR).toBeUndefined();
  });

  it("writes the offline page with its one inline script and no other loads", () => {
    const page = readFileSync(join(out, "offline.html"), "utf8");
    expect(page).toContain("<title>Offline · Quorvel</title>");
    expect(page).toContain("You're offline");
    expect(inlineScripts(page)).toHaveLength(1);
    expect(inlineScripts(page)[0]!.text).toContain('addEventListener("online"');
    expect(page).not.toMatch(/\ssrc=|<link/);
  });

  it("ships every brand variant, icon and badge", () => {
    const brand = readdirSync(join(out, "brand"));
    expect(brand.filter((f) => f.endsWith(".svg"))).toHaveLength(34);
    const variants = [
      "appicon",
      "appicon-dark",
      "appicon-ios",
      "appicon-maskable",
      "favicon",
      "logo-mono",
      "loading-light",
      "loading-dark",
      "wordmark-ink",
      "wordmark-white",
    ];
    for (const kind of ["symbol", "horizontal", "stacked"])
      for (const s of ["color-light", "color-dark", "black", "white"]) variants.push(`${kind}-${s}`);
    for (const e of ["ph", "global"])
      for (const v of [
        "appicon",
        "appicon-dark",
        "horizontal-color-light",
        "horizontal-color-dark",
        "symbol-color-light",
        "symbol-color-dark",
      ])
        variants.push(`${e}-${v}`);
    for (const v of variants) expect(brand).toContain(`quorvel-${v}.svg`);
    expect(brand).toContain("README.txt");
    const pngSize = (file: string) => {
      const b = readFileSync(join(out, "icons", file));
      return [b.readUInt32BE(16), b.readUInt32BE(20)];
    };
    expect(pngSize("apple-touch-icon.png")).toEqual([180, 180]);
    expect(pngSize("maskable-512.png")).toEqual([512, 512]);
    expect(readdirSync(join(out, "icons")).sort()).toEqual([
      "apple-touch-icon.png",
      "favicon-16.png",
      "favicon-32.png",
      "icon-192.png",
      "icon-512.png",
      "maskable-192.png",
      "maskable-512.png",
    ]);
    const ico = readFileSync(join(out, "favicon.ico"));
    expect([ico.readUInt16LE(2), ico.readUInt16LE(4), ico[6], ico[22]]).toEqual([1, 2, 16, 32]);
    expect(readdirSync(join(out, "badges")).sort()).toEqual([
      "app-store-de.svg",
      "app-store-en.svg",
      "app-store-fil.svg",
      "google-play-de.svg",
      "google-play-en.svg",
      "google-play-fil.svg",
    ]);
    expect(readFileSync(join(out, "robots.txt"), "utf8")).toBe("User-agent: *\nDisallow:\n");
    const manifest = JSON.parse(readFileSync(join(out, "manifest.json"), "utf8"));
    expect(manifest).toMatchObject({
      id: "/",
      theme_color: "#F5C400",
      background_color: "#09090b",
      display: "standalone",
    });
    expect(manifest.icons).toHaveLength(5);
    expect(existsSync(join(out, ".vite"))).toBe(false);
  });
});
