import { describe, expect, it } from "vitest";
import { ApiError } from "@/lib/api/client";
import { canonicalItemId, resolveItemId } from "./api";

describe("canonical item id", () => {
  it.each([
    [{ id: "sv1-25" }, null],
    [{ id: "sv1-25-old" }, "sv1-25-old"],
    [{ id: "sv1-25", canonicalId: "sv1-25a" }, "sv1-25a"],
    [{ id: "" }, null],
    [null, null],
    ["text", null],
  ])("answer %j for sv1-25 moves to %s", (answer, expected) => {
    expect(canonicalItemId("sv1-25", answer)).toBe(expected);
  });

  it("stays on the page for an unknown item but lets programming errors through", async () => {
    expect(
      await resolveItemId(async () => {
        throw new ApiError("no such item", "not_found", 404);
      }, "x"),
    ).toBeNull();
    await expect(
      resolveItemId(async () => {
        throw new TypeError("bug");
      }, "x"),
    ).rejects.toThrow("bug");
  });
});
