import { describe, expect, it } from "vitest";
import { createTurns } from "./first-use";

describe("first-use dialogs", () => {
  it("opens one at a time, and the next only on another screen", () => {
    let path = "/dashboard";
    const turns = createTurns(() => path);
    turns.want("celebration", true);
    turns.want("birthday", true);
    turns.want("edition", true);
    // The celebration asked first and keeps its turn; the others wait in their order.
    expect(turns.open()).toBe("celebration");
    turns.want("celebration", false);
    expect(turns.open()).toBeNull();
    path = "/my-cards";
    turns.moved();
    expect(turns.open()).toBe("birthday");
    turns.want("birthday", false);
    turns.moved();
    expect(turns.open()).toBeNull();
    path = "/cards";
    turns.moved();
    expect(turns.open()).toBe("edition");
  });

  it("never keeps the required username waiting", () => {
    const turns = createTurns(() => "/dashboard");
    turns.want("edition", true);
    turns.want("edition", false);
    turns.want("username", true);
    turns.want("celebration", true);
    expect(turns.open()).toBe("username");
    turns.want("username", false);
    expect(turns.open()).toBeNull();
  });

  it("opens at once when nothing closed on this screen", () => {
    const turns = createTurns(() => "/dashboard");
    turns.want("celebration", true);
    expect(turns.open()).toBe("celebration");
  });
});
