import { describe, expect, it } from "vitest";
import { canonicalStartPath } from "./start-address";

describe("canonicalStartPath", () => {
  it.each([
    ["/index.html", "/"],
    ["//index.html", "/"],
    ["/", null],
    ["/settings", null],
    ["/cards/index.html", null],
    ["/index.htm", null],
  ])("%s -> %s", (pathname, expected) => {
    expect(canonicalStartPath(pathname)).toBe(expected);
  });
});
