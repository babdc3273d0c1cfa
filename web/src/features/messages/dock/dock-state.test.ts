import { describe, expect, it } from "vitest";
import { closeWindow, openWindow, parseDock, toggleMinimized } from "./dock-state";

describe("chat dock state", () => {
  it.each([
    ["nothing stored", null, { windows: [], heads: [] }],
    ["not JSON", "{oops", { windows: [], heads: [] }],
    [
      "bad and repeated entries",
      JSON.stringify({ windows: [{ id: 1 }, { id: "a" }, { id: "a", minimized: true }, null], heads: ["x", 2, "x"] }),
      { windows: [{ id: "a", minimized: false }], heads: ["x"] },
    ],
    [
      "more than three windows",
      JSON.stringify({ windows: ["a", "b", "c", "d"].map((id) => ({ id, minimized: id === "d" })), heads: [] }),
      {
        windows: [
          { id: "b", minimized: false },
          { id: "c", minimized: false },
          { id: "d", minimized: true },
        ],
        heads: [],
      },
    ],
  ])("reads %s", (_name, text, expected) => {
    expect(parseDock(text)).toEqual(expected);
  });

  it("keeps three windows, turning the oldest into a head, and reopens a window in place", () => {
    let s = { windows: [], heads: [] } as ReturnType<typeof parseDock>;
    for (const id of ["a", "b", "c", "d"]) s = openWindow(s, id);
    expect(s).toEqual({
      windows: ["b", "c", "d"].map((id) => ({ id, minimized: false })),
      heads: ["a"],
    });
    s = toggleMinimized(s, "c");
    s = openWindow(s, "c");
    expect(s.windows.map((w) => w.id)).toEqual(["b", "c", "d"]);
    expect(s.windows[1]?.minimized).toBe(false);
    s = openWindow(s, "a");
    expect(s).toEqual({ windows: ["c", "d", "a"].map((id) => ({ id, minimized: false })), heads: ["b"] });
    expect(closeWindow(s, "b").heads).toEqual([]);
  });
});
