import type { ImportField, ImportFormat, ImportMapping } from "@quorvel/domain";

// The column layouts of the exports people bring: the collection trackers' and marketplaces'
// own, recognised by their header rows, and any other file whose column names say what they
// hold. A layout is a list of header names per field; the first name found wins.

type Synonyms = Partial<Record<ImportField, string[]>>;

const KNOWN_LAYOUTS: Record<Exclude<ImportFormat, "auto" | "generic">, { signature: string[]; columns: Synonyms }> = {
  tcgplayer: {
    signature: ["product id", "sku", "tcg market price"],
    columns: {
      quantity: ["quantity", "add to quantity", "total quantity"],
      name: ["simple name", "name", "product name"],
      setName: ["set"],
      setCode: ["set code"],
      number: ["card number", "number"],
      finish: ["printing"],
      condition: ["condition"],
      language: ["language"],
      price: ["price paid", "tcg market price", "price"],
      acquiredAt: ["date added"],
    },
  },
  cardmarket: {
    signature: ["idproduct", "expansion", "isfoil"],
    columns: {
      quantity: ["amount", "count", "quantity"],
      name: ["name", "enname", "localname"],
      setName: ["expansion", "expansion name"],
      setCode: ["expansion code", "exp"],
      number: ["number", "collector number"],
      finish: ["isfoil", "isreverseholo", "foil"],
      condition: ["condition"],
      language: ["language"],
      price: ["price", "price paid"],
    },
  },
  collectr: {
    signature: ["portfolio name", "product name", "average cost paid"],
    columns: {
      quantity: ["quantity"],
      name: ["product name"],
      setName: ["set"],
      number: ["card number"],
      finish: ["variance"],
      condition: ["card condition"],
      language: ["language"],
      price: ["average cost paid"],
      acquiredAt: ["date added"],
    },
  },
  dragonshield: {
    signature: ["folder name", "trade quantity", "card name"],
    columns: {
      quantity: ["quantity"],
      name: ["card name"],
      setCode: ["set code"],
      setName: ["set name"],
      number: ["card number"],
      finish: ["printing"],
      condition: ["condition"],
      language: ["language"],
      price: ["price bought"],
      acquiredAt: ["date bought"],
    },
  },
};

const GENERIC: Synonyms = {
  name: ["name", "card name", "card", "product name", "product", "pokemon", "title", "simple name"],
  setCode: ["set code", "setcode", "set id", "code", "set abbreviation", "expansion code"],
  setName: ["set name", "set", "expansion", "edition", "series"],
  number: ["number", "card number", "collector number", "no", "no.", "#", "card no", "nr"],
  language: ["language", "lang"],
  condition: ["condition", "card condition", "cond", "grade condition"],
  finish: ["finish", "printing", "variant", "foil", "holo", "variance", "version"],
  quantity: ["quantity", "qty", "count", "amount", "copies", "owned"],
  price: ["price paid", "purchase price", "price bought", "buy price", "cost", "paid", "average cost paid", "price"],
  acquiredAt: ["date bought", "purchase date", "acquired", "date acquired", "date added", "date"],
};

const normalizeHeader = (h: string) =>
  h
    .toLowerCase()
    .replace(/[_\s]+/g, " ")
    .replace(/\s*\(.*\)\s*$/, "")
    .trim();

/** The layout whose signature columns are all in the header, or `generic`. */
export function detectFormat(header: string[]): Exclude<ImportFormat, "auto"> {
  const names = new Set(header.map(normalizeHeader));
  for (const [format, layout] of Object.entries(KNOWN_LAYOUTS))
    if (layout.signature.every((s) => names.has(s))) return format as Exclude<ImportFormat, "auto">;
  return "generic";
}

/** Which column holds each field under the layout; a column serves one field at most. */
export function proposeMapping(header: string[], format: Exclude<ImportFormat, "auto">): ImportMapping {
  const names = header.map(normalizeHeader);
  const synonyms = format === "generic" ? GENERIC : { ...GENERIC, ...KNOWN_LAYOUTS[format].columns };
  const taken = new Set<number>();
  const mapping: ImportMapping = {};
  for (const [field, candidates] of Object.entries(synonyms) as Array<[ImportField, string[]]>) {
    for (const candidate of candidates) {
      const column = names.findIndex((n, i) => n === candidate && !taken.has(i));
      if (column >= 0) {
        mapping[field] = column;
        taken.add(column);
        break;
      }
    }
  }
  return mapping;
}
