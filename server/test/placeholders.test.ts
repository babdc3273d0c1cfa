import { beforeAll, describe, expect, it } from "vitest";
import { api, signUp, type TestUser } from "./helpers";

let user: TestUser;
beforeAll(async () => {
  user = await signUp();
});

describe("placeholders", () => {
  it("keeps placeholder preferences and previews them", async () => {
    const prefs = { style: "outline", showName: true, showNumber: false, showPrice: true };
    expect((await api("/v1/placeholders/prefs", { method: "PUT", token: user.token, body: prefs })).body).toEqual(
      prefs,
    );
    expect((await api("/v1/placeholders/prefs", { token: user.token })).body).toEqual(prefs);
    const preview = await api("/v1/placeholders/preview", { token: user.token, body: { prefs, itemIds: ["base1-4"] } });
    expect(preview.body.items[0]).toMatchObject({ itemId: "base1-4", style: "outline", lines: ["Charizard"] });
    // A faded picture shows the card itself: only the price is written beside it.
    const faded = await api("/v1/placeholders/preview", {
      token: user.token,
      body: { prefs: { ...prefs, style: "faded" }, itemIds: ["base1-4", "nope"] },
    });
    expect(faded.body.items).toHaveLength(1);
    expect(faded.body.items[0].lines).toEqual([]);
    expect(
      (await api("/v1/placeholders/prefs", { method: "PUT", token: user.token, body: { style: "loud" } })).status,
    ).toBe(400);
  });
});
