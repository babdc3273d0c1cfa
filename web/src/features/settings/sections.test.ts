import { describe, expect, it } from "vitest";
import { SECTION_ORDER, visibleSections, type Visibility } from "./settings-page";
import { metaRetryDelay } from "@/lib/meta";

const desktop: Visibility = {
  board: true,
  chat: true,
  serverChat: true,
  emailVerified: true,
  biometrics: false,
  app: true,
};

describe("settings sections", () => {
  it("shows every section but the app lock on the desktop, in order", () => {
    expect(visibleSections(desktop)).toEqual(SECTION_ORDER.filter((id) => id !== "app-lock"));
  });

  it.each<[string, Partial<Visibility>, string[], string[]]>([
    ["chat needs the server switch", { serverChat: false }, [], ["chat"]],
    ["chat needs a verified address", { emailVerified: false }, [], ["chat"]],
    [
      "trading sections need the board",
      { board: false },
      ["chat"],
      ["addresses", "payment-methods", "meetup-spots", "trade"],
    ],
    ["about only in the app", { app: false }, [], ["about"]],
    ["app lock with biometrics", { biometrics: true }, ["app-lock"], []],
  ])("%s", (_name, change, present, absent) => {
    const shown = visibleSections({ ...desktop, ...change });
    for (const id of present) expect(shown).toContain(id);
    for (const id of absent) expect(shown).not.toContain(id);
  });
});

describe("meta record retries", () => {
  it("backs off from 500 ms and caps at 8 s", () => {
    expect([0, 1, 2, 3, 4, 5].map(metaRetryDelay)).toEqual([500, 1000, 2000, 4000, 8000, 8000]);
  });
});
