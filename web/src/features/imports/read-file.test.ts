import { describe, expect, it } from "vitest";
import { decodeExport } from "./read-file";

describe("reading an export", () => {
  it.each([
    ["UTF-8", new TextEncoder().encode("Name\nPokémon Center"), "Name\nPokémon Center"],
    ["Windows-1252", Uint8Array.from([0x50, 0x6f, 0x6b, 0xe9, 0x6d, 0x6f, 0x6e]), "Pokémon"],
  ])("decodes %s text", (_name, bytes, text) => {
    expect(decodeExport(bytes.buffer as ArrayBuffer)).toBe(text);
  });
});
