// Reading an exported table as text: the delimiter is guessed from the header line, quoted
// cells may hold delimiters, doubled quotes and line breaks, and text that was decoded with
// the wrong character set ("PokÃ©mon") is put right before anything reads it.

const DELIMITERS = [",", ";", "\t", "|"] as const;

export interface ParsedTable {
  delimiter: string;
  repairedEncoding: boolean;
  header: string[];
  /** Each data row with the file line it starts on (the header is line 1). */
  rows: Array<{ line: number; cells: string[] }>;
}

// UTF-8 read as Windows-1252 or Latin-1 turns each accented letter into "Ã" or "Â" and a
// second character; three-byte characters (…, ’, é in some exports) start with "â€".
const MOJIBAKE = /[ÃÂ][\u0080-\u00ff]|â€|Ã©|Ã¨/;

/**
 * The text with its UTF-8 repaired when it was read as a single-byte character set. Only a
 * repair that decodes without a replacement character is taken; anything else is kept as is.
 */
export function repairEncoding(text: string): { text: string; repaired: boolean } {
  if (!MOJIBAKE.test(text)) return { text, repaired: false };
  // Every character must fit in one byte for the text to be re-read as UTF-8.
  if (/[^\u0000-\u00ff\u0152\u0153\u0160\u0161\u0178\u017d\u017e\u0192\u02c6\u02dc\u2013-\u2122]/.test(text))
    return { text, repaired: false };
  const bytes = Uint8Array.from([...text].map((ch) => WINDOWS_1252_BYTE.get(ch) ?? ch.charCodeAt(0)));
  const fixed = new TextDecoder("utf-8", { fatal: false }).decode(bytes);
  if (fixed.includes("\ufffd")) return { text, repaired: false };
  return { text: fixed, repaired: true };
}

// The characters Windows-1252 puts at 0x80–0x9f, for turning mis-read text back into bytes.
const WINDOWS_1252_BYTE = new Map<string, number>(
  [
    [0x80, "€"],
    [0x82, "‚"],
    [0x83, "ƒ"],
    [0x84, "„"],
    [0x85, "…"],
    [0x86, "†"],
    [0x87, "‡"],
    [0x88, "ˆ"],
    [0x89, "‰"],
    [0x8a, "Š"],
    [0x8b, "‹"],
    [0x8c, "Œ"],
    [0x8e, "Ž"],
    [0x91, "‘"],
    [0x92, "’"],
    [0x93, "“"],
    [0x94, "”"],
    [0x95, "•"],
    [0x96, "–"],
    [0x97, "—"],
    [0x98, "˜"],
    [0x99, "™"],
    [0x9a, "š"],
    [0x9b, "›"],
    [0x9c, "œ"],
    [0x9e, "ž"],
    [0x9f, "Ÿ"],
  ].map(([byte, ch]) => [ch as string, byte as number]),
);

/** The delimiter that splits the header line into the most cells outside quotes. */
export function guessDelimiter(headerLine: string): string {
  let best: string = DELIMITERS[0];
  let bestCount = 0;
  for (const d of DELIMITERS) {
    const count = splitLine(headerLine, d).length;
    if (count > bestCount) {
      best = d;
      bestCount = count;
    }
  }
  return best;
}

function splitLine(line: string, delimiter: string): string[] {
  return parseRecords(line, delimiter)[0]?.cells ?? [];
}

/** Splits text into records; quoted cells may span lines. Lines with only blanks are left out. */
function parseRecords(text: string, delimiter: string): Array<{ line: number; cells: string[] }> {
  const records: Array<{ line: number; cells: string[] }> = [];
  let cells: string[] = [];
  let cell = "";
  let quoted = false;
  let line = 1;
  let recordLine = 1;
  const endRecord = () => {
    cells.push(cell);
    if (cells.some((c) => c.trim() !== "")) records.push({ line: recordLine, cells: cells.map((c) => c.trim()) });
    cells = [];
    cell = "";
  };
  for (let i = 0; i < text.length; i++) {
    const ch = text[i]!;
    if (quoted) {
      if (ch === '"') {
        if (text[i + 1] === '"') {
          cell += '"';
          i++;
        } else quoted = false;
      } else {
        if (ch === "\n") line++;
        cell += ch;
      }
    } else if (ch === '"' && cell.trim() === "") {
      cell = "";
      quoted = true;
    } else if (ch === delimiter) {
      cells.push(cell);
      cell = "";
    } else if (ch === "\n" || ch === "\r") {
      if (ch === "\r" && text[i + 1] === "\n") i++;
      endRecord();
      line++;
      recordLine = line;
    } else cell += ch;
  }
  endRecord();
  return records;
}

/** Reads the whole table: header first, then every non-blank row. */
export function parseTable(raw: string): ParsedTable {
  const { text, repaired } = repairEncoding(raw.replace(/^\ufeff/, ""));
  const firstLine = text.split(/\r?\n/, 1)[0] ?? "";
  // A "sep=;" line, as spreadsheet programs write it, names the delimiter outright.
  const sepLine = /^sep=(.)$/i.exec(firstLine.trim());
  const body = sepLine ? text.slice(firstLine.length).replace(/^\r?\n/, "") : text;
  const delimiter = sepLine ? sepLine[1]! : guessDelimiter(firstLine);
  const [header, ...rows] = parseRecords(body, delimiter);
  const offset = sepLine ? 1 : 0;
  return {
    delimiter,
    repairedEncoding: repaired,
    header: header?.cells ?? [],
    rows: rows.map((r) => ({ line: r.line + offset, cells: r.cells })),
  };
}
