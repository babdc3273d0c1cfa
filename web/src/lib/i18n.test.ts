import { afterEach, describe, expect, it, vi } from "vitest";

function clearCookies() {
  for (const part of document.cookie.split(";")) {
    const name = part.split("=")[0]?.trim();
    if (name) document.cookie = `${name}=; path=/; max-age=0`;
  }
}

async function freshRuntime() {
  vi.resetModules();
  return import("@/paraglide/runtime.js");
}

afterEach(() => {
  clearCookies();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("interface language", () => {
  it.each([
    ["cookie first", "quorvel_locale=fr", "de", ["es-ES"], "fr"],
    ["then the stored choice", "", "de", ["es-ES"], "de"],
    ["then a browser language's full tag", "", null, ["pt-BR", "en"], "pt"],
    ["then its base tag", "", null, ["it-CH"], "it"],
    ["skipping unsupported languages", "", null, ["ja-JP", "tl-PH"], "tl"],
    ["an unknown cookie value falls through", "quorvel_locale=xx", null, ["de-AT"], "de"],
    ["finally English", "", null, ["ja"], "en"],
  ])("%s", async (_name, cookie, stored, languages, expected) => {
    if (cookie) document.cookie = `${cookie}; path=/`;
    if (stored) localStorage.setItem("PARAGLIDE_LOCALE", stored);
    vi.spyOn(navigator, "languages", "get").mockReturnValue(languages);
    const runtime = await freshRuntime();
    expect(runtime.getLocale()).toBe(expected);
  });
});
