import { describe, expect, it } from "vitest";
import { isBuiltScreen } from "./built-screens";

// The list of placeholders is kept by hand; read against the route files themselves, it can
// neither hide a screen that was built nor link to one that still says "Coming soon".
const routes = import.meta.glob("../routes/_authed/*.tsx", { query: "?raw", import: "default", eager: true });

/** The address of a route file, with a sample value for each parameter: `a.$id.b.tsx` is `/a/x/b`. */
const addressOf = (file: string) =>
  `/${file
    .replace(/^.*\/_authed\//, "")
    .replace(/\.tsx$/, "")
    .split(".")
    .map((part) => (part.startsWith("$") ? "x" : part))
    .join("/")}`;

describe("built screens", () => {
  const cases = Object.entries(routes).map(([file, source]) => [
    addressOf(file),
    // A route that sends the desktop elsewhere before it shows (the phone's one-card scan) counts as built.
    !/component:\s*placeholder\(/.test(source as string) || /throw redirect\(/.test(source as string),
  ]);

  it("covers the route files", () => {
    expect(cases.length).toBeGreaterThan(40);
  });

  it.each(cases)("%s is built: %s", (address, built) => {
    expect(isBuiltScreen(address as string)).toBe(built);
  });
});
