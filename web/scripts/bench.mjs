// Bytes of JavaScript and CSS the first screen needs, gzip-compressed, read from a built
// bundle tree: the signed-out landing page loads the main module, everything it imports, the
// landing page's module and the stylesheet; the signed-in shell the same without the landing
// module (its first screen, the dashboard, lives in the main module's tree).
import { readFile } from "node:fs/promises";
import { gzipSync } from "node:zlib";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const root = join(web, process.argv[2] ?? "dist-native");
const html = await readFile(join(root, "index.html"), "utf8");
const preloads = [...html.matchAll(/<link rel="modulepreload" href="([^"]+)"/g)].map((m) => m[1]);
const css = [...html.matchAll(/<link rel="stylesheet" href="([^"]+)"/g)].map((m) => m[1]);
const state = /preloads:(?:\$R\[\d+\]=)?(\[[^\]]*\])/.exec(html);
const rootModules = state ? JSON.parse(state[1].replace(/\\u003c/g, "<")) : preloads;

async function gz(paths) {
  let total = 0;
  for (const p of paths) total += gzipSync(await readFile(join(root, p)), { level: 9 }).length;
  return total;
}
const kb = (n) => (n / 1024).toFixed(1);
const landingJs = await gz(preloads);
const shellJs = await gz(rootModules);
const styles = await gz(css);
const rows = [
  ["signed-out landing", landingJs, styles, 250],
  ["signed-in shell", shellJs, styles, 300],
];
for (const [name, js, cssBytes, goal] of rows) {
  const total = js + cssBytes;
  console.log(
    `${name}: JS ${kb(js)} KB + CSS ${kb(cssBytes)} KB = ${kb(total)} KB gzip (goal < ${goal} KB) ${total < goal * 1024 ? "ok" : "OVER"}`,
  );
}
