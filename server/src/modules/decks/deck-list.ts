// Reading pasted deck lists. Players copy lists out of the online game, deck sites and chat
// messages, so one line may read "4 Iono PAL 185", "* 4 Iono PAL 185", "4x Iono (PAL) 185",
// "4 Iono (PAL 185)" or just "4 Iono". Headers such as "Pokémon: 12" and "Total Cards: 60"
// carry no card. Every other line that names no card is handed back as unreadable, so
// nothing the user pasted disappears without a word.

export interface ListLine {
  /** 1-based line number in the pasted text. */
  line: number;
  count: number;
  name: string;
  setCode: string | null;
  number: string | null;
}

export interface UnreadableLine {
  line: number;
  text: string;
}

const HEADER = /^(#+\s*)?(pok[eé]mon|trainers?|energy|energies|total cards|deck|cards)\b\s*(\(\d+\)|[-:]\s*\d*)?\s*$/i;
const COUNTED = /^(?:\*\s*)?(\d{1,3})\s*[x×]?\s+(.+?)$/i;
const COUNT_AFTER = /^(.+?)\s+[x×](\d{1,3})$/i;
// Set codes are written in capitals ("PAL", "SV3pt5" aside), which keeps "Pikachu ex 57" a name.
const SET_CODE = "[A-Z][A-Za-z0-9-]{1,7}(?::[A-Z]{2})?";
const NUMBER = "[A-Za-z]{0,4}\\d{1,4}[a-z]?";
// "Iono PAL 185", "Iono (PAL) 185" and "Iono (PAL 185)", with an optional trailing "PH" or
// "Reg" marker some exports add.
const WITH_SET = [
  new RegExp(`^(.+?)\\s+(${SET_CODE})\\s+(${NUMBER})(?:\\s+PH)?$`),
  new RegExp(`^(.+?)\\s+\\((${SET_CODE})\\)\\s+(${NUMBER})$`),
  new RegExp(`^(.+?)\\s+\\((${SET_CODE})\\s+(${NUMBER})\\)$`),
];

// The online game writes basic Energy with "Energy" where the set code would stand.
const ENERGY_NO_SET = /^(.+?\benergy)\s+energy\s+\d{1,4}$/i;

// Energy written with its symbol, as the online game exports basic Energy.
const ENERGY_SYMBOLS: Record<string, string> = {
  G: "Grass",
  R: "Fire",
  W: "Water",
  L: "Lightning",
  P: "Psychic",
  F: "Fighting",
  D: "Darkness",
  M: "Metal",
  Y: "Fairy",
};

function cleanName(name: string): string {
  return name
    .replace(/\{([GRWLPFDMY])\}/g, (_m, s: string) => ENERGY_SYMBOLS[s])
    .replace(/\s+/g, " ")
    .trim();
}

export function parseDeckList(text: string, maxLines: number): { lines: ListLine[]; unreadable: UnreadableLine[] } {
  const lines: ListLine[] = [];
  const unreadable: UnreadableLine[] = [];
  text.split(/\r?\n/).forEach((raw, index) => {
    const line = index + 1;
    const trimmed = raw.replace(/\t/g, " ").trim();
    if (!trimmed || HEADER.test(trimmed)) return;
    if (lines.length + unreadable.length >= maxLines) {
      unreadable.push({ line, text: trimmed.slice(0, 200) });
      return;
    }
    const counted = COUNTED.exec(trimmed);
    const after = counted ? null : COUNT_AFTER.exec(trimmed);
    const count = Number(counted?.[1] ?? after?.[2]);
    const rest = (counted?.[2] ?? after?.[1] ?? "").trim();
    if (!count || !rest || !/[A-Za-z]/.test(rest)) {
      unreadable.push({ line, text: trimmed.slice(0, 200) });
      return;
    }
    const energy = ENERGY_NO_SET.exec(rest);
    if (energy) {
      lines.push({ line, count, name: cleanName(energy[1]), setCode: null, number: null });
      return;
    }
    for (const pattern of WITH_SET) {
      const m = pattern.exec(rest);
      if (m) {
        lines.push({ line, count, name: cleanName(m[1]), setCode: m[2], number: m[3] });
        return;
      }
    }
    lines.push({ line, count, name: cleanName(rest), setCode: null, number: null });
  });
  return { lines, unreadable };
}
