// Brand artwork of the bundle: the card-and-pocket mark in its variants, the PNG icons, the
// favicon and the store badges. Everything is drawn here so the bundle has no binary sources.
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import sharp from "sharp";

const YELLOW = "#F5C400";
const INK = "#09090b";
const WHITE = "#ffffff";
const PAPER = "#fafafa";

// The mark on a 64-unit grid: a card tilted into a pocket, the pocket's lip cut as a smile.
function mark({ pocket, card, cardEdge, ox = 0, oy = 0, scale = 1 }) {
  return `<g transform="translate(${ox} ${oy}) scale(${scale})">
<rect x="19" y="6" width="26" height="36" rx="4" transform="rotate(-10 32 24)" fill="${card}" stroke="${cardEdge}" stroke-width="2.5"/>
<path d="M8 26h14c2 5 6 8 10 8s8-3 10-8h14v26a6 6 0 0 1-6 6H14a6 6 0 0 1-6-6z" fill="${pocket}"/>
</g>`;
}

const svg = (w, h, body, extra = "") =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}"${extra}>${body}</svg>\n`;
const word = (x, y, size, color, anchor = "start") =>
  `<text x="${x}" y="${y}" font-family="'Raleway Variable',Raleway,'Helvetica Neue',Arial,sans-serif" font-weight="800" font-size="${size}" letter-spacing="-0.5" fill="${color}" text-anchor="${anchor}">Quorvel</text>`;

const schemes = {
  "color-light": { pocket: YELLOW, card: WHITE, cardEdge: INK, text: INK },
  "color-dark": { pocket: YELLOW, card: INK, cardEdge: PAPER, text: PAPER },
  black: { pocket: INK, card: WHITE, cardEdge: INK, text: INK },
  white: { pocket: WHITE, card: "none", cardEdge: WHITE, text: WHITE },
};

function appicon({ bg, pocket, card, cardEdge, radius = 14, tag = "" }) {
  const rect =
    radius > 0
      ? `<rect width="64" height="64" rx="${radius}" fill="${bg}"/>`
      : `<rect width="64" height="64" fill="${bg}"/>`;
  return svg(64, 64, rect + mark({ pocket, card, cardEdge, ox: 8, oy: 7, scale: 0.75 }) + tag);
}

const symbol = (s) => svg(64, 64, mark(s));
const horizontal = (s, tag = "") => svg(240, 64, mark(s) + word(72, 44, 34, s.text) + tag);
const stacked = (s) => svg(160, 120, mark({ ...s, ox: 48, oy: 0 }) + word(80, 108, 30, s.text, "middle"));

function loading(bg, fg) {
  const body = `<rect width="64" height="64" rx="8" fill="${bg}"/>
<g opacity="0.55">${mark({ pocket: fg, card: bg, cardEdge: fg, ox: 16, oy: 16, scale: 0.5 })}
<animate attributeName="opacity" values="0.25;0.7;0.25" dur="1.4s" repeatCount="indefinite"/></g>`;
  return svg(64, 64, body);
}

const phTag = (color, ink) =>
  `<g><rect x="40" y="2" width="22" height="13" rx="4" fill="${color}"/><text x="51" y="12" font-family="Arial,sans-serif" font-weight="700" font-size="9" fill="${ink}" text-anchor="middle">PH</text></g>`;
const globeTag = (color) =>
  `<circle cx="54" cy="10" r="7" fill="none" stroke="${color}" stroke-width="2"/><path d="M47 10h14M54 3c3 4 3 10 0 14M54 3c-3 4-3 10 0 14" fill="none" stroke="${color}" stroke-width="1.5"/>`;

export function brandFiles() {
  const files = {
    appicon: appicon({ bg: YELLOW, pocket: INK, card: WHITE, cardEdge: INK }),
    "appicon-dark": appicon({ bg: INK, pocket: YELLOW, card: INK, cardEdge: PAPER }),
    "appicon-ios": appicon({ bg: YELLOW, pocket: INK, card: WHITE, cardEdge: INK, radius: 0 }),
    "appicon-maskable": svg(
      64,
      64,
      `<rect width="64" height="64" fill="${YELLOW}"/>` +
        mark({ pocket: INK, card: WHITE, cardEdge: INK, ox: 14, oy: 13, scale: 0.56 }),
    ),
    favicon: appicon({ bg: YELLOW, pocket: INK, card: WHITE, cardEdge: INK, radius: 12 }),
    "logo-mono": svg(64, 64, mark({ pocket: "currentColor", card: "none", cardEdge: "currentColor" })),
    "loading-light": loading("#f4f4f5", "#a1a1aa"),
    "loading-dark": loading("#27272a", "#52525b"),
    "wordmark-ink": svg(170, 48, word(0, 36, 38, INK)),
    "wordmark-white": svg(170, 48, word(0, 36, 38, WHITE)),
  };
  for (const [name, s] of Object.entries(schemes)) {
    files[`symbol-${name}`] = symbol(s);
    files[`horizontal-${name}`] = horizontal(s);
    files[`stacked-${name}`] = stacked(s);
  }
  const editions = { ph: (c, ink) => phTag(c, ink), global: (c) => globeTag(c) };
  for (const [edition, tag] of Object.entries(editions)) {
    files[`${edition}-appicon`] = appicon({
      bg: YELLOW,
      pocket: INK,
      card: WHITE,
      cardEdge: INK,
      tag: tag(INK, YELLOW),
    });
    files[`${edition}-appicon-dark`] = appicon({
      bg: INK,
      pocket: YELLOW,
      card: INK,
      cardEdge: PAPER,
      tag: tag(YELLOW, INK),
    });
    for (const scheme of ["color-light", "color-dark"]) {
      const s = schemes[scheme];
      files[`${edition}-horizontal-${scheme}`] = horizontal(
        s,
        `<g transform="translate(176 0)">${tag(YELLOW, INK)}</g>`,
      );
      files[`${edition}-symbol-${scheme}`] = svg(
        64,
        64,
        mark(s) + tag(scheme === "color-light" ? INK : YELLOW, scheme === "color-light" ? YELLOW : INK),
      );
    }
  }
  return files;
}

const BADGES = {
  "app-store": {
    en: ["Download on the", "App Store"],
    de: ["Laden im", "App Store"],
    fil: ["I-download sa", "App Store"],
  },
  "google-play": {
    en: ["GET IT ON", "Google Play"],
    de: ["JETZT BEI", "Google Play"],
    fil: ["KUNIN ITO SA", "Google Play"],
  },
};

function badge(kind, [small, big]) {
  const glyph =
    kind === "app-store"
      ? `<rect x="14" y="10" width="20" height="28" rx="4" fill="none" stroke="#fff" stroke-width="2.5"/><circle cx="24" cy="33" r="1.8" fill="#fff"/>`
      : `<path d="M14 9l22 15-22 15z" fill="#fff"/>`;
  return svg(
    150,
    48,
    `<rect x="0.5" y="0.5" width="149" height="47" rx="8" fill="#000" stroke="#a6a6a6"/>${glyph}
<text x="44" y="19" font-family="Arial,sans-serif" font-size="9" fill="#fff">${small}</text>
<text x="44" y="37" font-family="Arial,sans-serif" font-weight="700" font-size="17" fill="#fff">${big}</text>`,
  );
}

/** A Windows icon file that holds PNG images, one directory entry per size. */
function icoFromPngs(images) {
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach(({ size, data }, i) => {
    const at = 6 + 16 * i;
    header.writeUInt8(size >= 256 ? 0 : size, at);
    header.writeUInt8(size >= 256 ? 0 : size, at + 1);
    header.writeUInt16LE(1, at + 4);
    header.writeUInt16LE(32, at + 6);
    header.writeUInt32LE(data.length, at + 8);
    header.writeUInt32LE(offset, at + 12);
    offset += data.length;
  });
  return Buffer.concat([header, ...images.map((i) => i.data)]);
}

const png = (text, size) =>
  sharp(Buffer.from(text), { density: Math.max(72, (72 * size) / 64) })
    .resize(size, size)
    .png()
    .toBuffer();

export async function writeBrand(root) {
  const files = brandFiles();
  await mkdir(join(root, "brand"), { recursive: true });
  for (const [name, text] of Object.entries(files)) await writeFile(join(root, "brand", `quorvel-${name}.svg`), text);
  await writeFile(
    join(root, "brand", "README.txt"),
    "Quorvel brand files\n\nThe mark is a card tucked into a binder pocket, in Quorvel yellow #F5C400 with ink #09090b.\n" +
      "Use the color-light variants on light backgrounds and color-dark on dark ones; black and white are for one-colour print.\n" +
      "Keep clear space of a quarter of the mark's height around it. Do not recolour, stretch or rotate the mark.\n",
  );

  await mkdir(join(root, "badges"), { recursive: true });
  for (const [kind, langs] of Object.entries(BADGES))
    for (const [lang, texts] of Object.entries(langs))
      await writeFile(join(root, "badges", `${kind}-${lang}.svg`), badge(kind, texts));

  await mkdir(join(root, "icons"), { recursive: true });
  const icons = [
    ["apple-touch-icon.png", files["appicon-ios"], 180],
    ["favicon-16.png", files.favicon, 16],
    ["favicon-32.png", files.favicon, 32],
    ["icon-192.png", files.appicon, 192],
    ["icon-512.png", files.appicon, 512],
    ["maskable-192.png", files["appicon-maskable"], 192],
    ["maskable-512.png", files["appicon-maskable"], 512],
  ];
  for (const [name, text, size] of icons) await writeFile(join(root, "icons", name), await png(text, size));
  const ico = icoFromPngs([
    { size: 16, data: await png(files.favicon, 16) },
    { size: 32, data: await png(files.favicon, 32) },
  ]);
  await writeFile(join(root, "favicon.ico"), ico);
  return Object.keys(files).length;
}
