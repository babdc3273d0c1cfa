import { describe, expect, it } from "vitest";
import { apiPreconnects, documentHead, inlineJson } from "./document";

describe("bootstrap page head", () => {
  it.each([
    ["https://api.quorvel.app", "https://api.quorvel.app"],
    ["http://127.0.0.1:18787/base/", "http://127.0.0.1:18787"],
    ["/relative/api", null],
    ["ftp://api.example.test", null],
    ["", null],
  ])("derives the API preconnects from %j", (base, origin) => {
    const expected =
      origin === null
        ? []
        : [
            { rel: "preconnect", href: origin },
            { rel: "preconnect", href: origin, crossOrigin: "use-credentials" },
          ];
    expect(apiPreconnects(base)).toEqual(expected);
  });

  it("writes the runtime configuration so that no value can close its script element", () => {
    const text = inlineJson({ apiUrl: "https://x.test/</script><script>alert(1)</script>", build: null });
    expect(text).not.toContain("<");
    expect(JSON.parse(text)).toEqual({ apiUrl: "https://x.test/</script><script>alert(1)</script>", build: null });
  });

  it("ends the head in the native build's three static inline scripts", () => {
    const scripts = documentHead().scripts.map((s) => s.children);
    expect(scripts).toHaveLength(3);
    expect(scripts[0]).toContain('"plugin:log|log"');
    expect(scripts[1]).toContain('"quorvel_theme"');
    expect(scripts[2]).toBe('window.__QUORVEL__={"apiUrl":"https://api.test","build":null}');
    expect(scripts.every((s) => s === s.trim())).toBe(true);
  });
});
