import { describe, expect, it } from "vitest";
import { MAX_OFFER_PHOTOS, OFFER_PHOTO_MAX_BYTES } from "@quorvel/domain";
import { checkPhotoFiles } from "./offer-photos";

const file = (name: string, type: string, size = 1000) => new File([new Uint8Array(size)], name, { type });

describe("photo files before upload", () => {
  it("takes photos by type or, without one, by name, and names the first file it refuses", () => {
    const cases: Array<{ files: File[]; current: number; ok: boolean; mentions?: string }> = [
      { files: [file("a.jpg", "image/jpeg"), file("b.heic", "")], current: 0, ok: true },
      { files: [file("scan.pdf", "application/pdf")], current: 0, ok: false, mentions: "scan.pdf" },
      { files: [file("notes.txt", "")], current: 0, ok: false, mentions: "notes.txt" },
      { files: [file("big.png", "image/png", OFFER_PHOTO_MAX_BYTES + 1)], current: 0, ok: false, mentions: "big.png" },
      { files: [file("a.jpg", "image/jpeg")], current: MAX_OFFER_PHOTOS, ok: false },
    ];
    for (const c of cases) {
      const result = checkPhotoFiles(c.files, c.current);
      expect("files" in result, c.files.map((f) => f.name).join()).toBe(c.ok);
      if (c.mentions && "error" in result) expect(result.error).toContain(c.mentions);
    }
  });
});
