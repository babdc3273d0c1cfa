import { describe, expect, it } from "vitest";
import { api, listOneCopy, signUp, type TestUser } from "./helpers";

const put = (user: TestUser, body: unknown) =>
  api("/v1/me/notification-settings", { method: "PUT", token: user.token, body });
const types = async (user: TestUser) =>
  (await api("/v1/me/notifications", { token: user.token })).body.items.map((n: { type: string }) => n.type);

describe("notification settings", () => {
  it("keep the other switches of a category when one changes", async () => {
    const user = await signUp();
    await put(user, { categories: { deals: { inApp: false } } });
    const after = await put(user, { categories: { deals: { push: false }, matches: { email: false } } });
    expect(after.body.categories).toEqual({ deals: { inApp: false, push: false }, matches: { email: false } });
  });

  it("decide whether a notification is stored at all; the event itself still happens", async () => {
    const [seller, buyer] = await Promise.all([signUp(), signUp()]);
    await put(seller, { categories: { deals: { inApp: false, email: true } } });
    const offerId = await listOneCopy(seller);
    const request = await api(`/v1/offers/${offerId}/deals`, {
      token: buyer.token,
      body: { lines: [{ offerId, quantity: 1 }], delivery: "meetup" },
    });
    expect(request.status).toBe(201);
    expect(await types(seller)).toEqual([]);
    expect((await api("/v1/me/notifications/unread-count", { token: seller.token })).body).toMatchObject({ count: 0 });

    // The buyer kept the default and hears the answer.
    await api(`/v1/proposals/${request.body.id}/decline`, { token: seller.token, body: {} });
    expect(await types(buyer)).toEqual(["proposal_declined"]);
  });
});
