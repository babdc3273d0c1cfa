import { beforeAll, describe, expect, it } from "vitest";
import { MAX_BUNDLE_DRAFTS } from "@quorvel/domain";
import { api, signUp, type TestUser } from "./helpers";

const VENUSAUR = "swsh3.5-1";
const PIKACHU = "base1-58";

let seller: TestUser;
let other: TestUser;
let pikachuVariant: string;

beforeAll(async () => {
  [seller, other] = await Promise.all([signUp(), signUp()]);
  pikachuVariant = (await api(`/v1/catalog/items/${PIKACHU}`)).body.variants[0];
});

const send = (method: string, path: string, user: TestUser | null, body?: unknown) =>
  api(path, { method, token: user?.token, body });

async function copy(user: TestUser, itemId = VENUSAUR, quantity = 2): Promise<string> {
  const res = await send("POST", "/v1/inventory/copies", user, {
    itemId,
    variant: itemId === VENUSAUR ? "holo" : pikachuVariant,
    quantity,
  });
  expect(res.status).toBe(201);
  return res.body.copy.id;
}

const listing = (lines: Array<{ copyId: string; quantity: number }>, title = "Grass starter lot") => ({
  title,
  amount: 900,
  currency: "PHP",
  delivery: "meetup",
  lines,
});

describe("bundle drafts", () => {
  it("keep a partial bundle for its author only, checked field by field", async () => {
    const user = await signUp();
    const created = await send("POST", "/v1/bundles/drafts", user, { title: "Half done", amount: 100 });
    expect(created.status).toBe(201);
    expect(created.body).toMatchObject({
      title: "Half done",
      lineCount: 0,
      draft: { title: "Half done", amount: 100 },
    });
    const id = created.body.id;

    // A draft may miss fields but never hold a wrong one.
    expect((await send("POST", "/v1/bundles/drafts", user, { amount: -5 })).body.error.code).toBe("validation_failed");
    expect((await send("PUT", `/v1/bundles/drafts/${id}`, user, { title: "x".repeat(81) })).status).toBe(400);

    const replaced = await send("PUT", `/v1/bundles/drafts/${id}`, user, { title: "Done", delivery: "shipping" });
    expect(replaced.body.draft).toEqual({ title: "Done", delivery: "shipping" });
    expect((await send("GET", "/v1/bundles/drafts", user)).body.items.map((d: { id: string }) => d.id)).toEqual([id]);

    for (const [method, body] of [["GET"], ["PUT", { title: "mine now" }], ["DELETE"]] as const)
      expect((await send(method, `/v1/bundles/drafts/${id}`, other, body)).status).toBe(404);
    expect((await send("DELETE", `/v1/bundles/drafts/${id}`, user)).status).toBe(200);
    expect((await send("GET", `/v1/bundles/drafts/${id}`, user)).status).toBe(404);
  });

  it("stop at the draft limit, also when saved at once", async () => {
    const user = await signUp();
    const answers = await Promise.all(
      Array.from({ length: MAX_BUNDLE_DRAFTS + 3 }, (_, i) =>
        send("POST", "/v1/bundles/drafts", user, { title: `Draft ${i}` }),
      ),
    );
    expect(answers.filter((a) => a.status === 201)).toHaveLength(MAX_BUNDLE_DRAFTS);
    expect(answers.filter((a) => a.status === 409).map((a) => a.body.error.code)).toEqual([
      "too_many_drafts",
      "too_many_drafts",
      "too_many_drafts",
    ]);
  });
});

describe("building a bundle", () => {
  it("previews lines with their issues and the offers they overlap, listing nothing", async () => {
    const venusaur = await copy(seller);
    const pikachu = await copy(seller, PIKACHU, 1);
    const foreign = await copy(other);
    const single = await send("POST", "/v1/offers", seller, listing([{ copyId: venusaur, quantity: 1 }], "Venusaur"));

    const preview = await send("POST", "/v1/bundles/preview", seller, {
      lines: [
        { copyId: venusaur, quantity: 2 },
        { copyId: pikachu, quantity: 2 },
        { copyId: foreign, quantity: 1 },
      ],
    });
    expect(preview.status).toBe(200);
    expect(preview.body.lines.map((l: { copyId: string; item: { id: string } }) => [l.copyId, l.item.id])).toEqual([
      [venusaur, VENUSAUR],
    ]);
    expect(preview.body.issues).toEqual([
      expect.objectContaining({ path: "lines.1.quantity", code: "not_enough_copies", available: 1 }),
      expect.objectContaining({ path: "lines.2.copyId", code: "copy_not_owned" }),
    ]);
    expect(preview.body.overlaps).toEqual([
      { offerId: single.body.id, kind: "single", title: "Venusaur", copyIds: [venusaur] },
    ]);
    const mine = await send("GET", "/v1/me/offers", seller);
    expect(mine.body.items.map((o: { id: string }) => o.id)).toEqual([single.body.id]);
  });

  it("prefills lines and a title from picked copies, naming the ones left out", async () => {
    const user = await signUp();
    const venusaur = await copy(user, VENUSAUR, 3);
    const pikachu = await copy(user, PIKACHU, 1);
    const foreign = await copy(other);
    const prefill = await send("POST", "/v1/bundles/prefill", user, {
      copyIds: [venusaur, pikachu, foreign, venusaur],
    });
    expect(prefill.body).toEqual({
      draft: {
        title: "Venusaur V, Pikachu",
        lines: [
          { copyId: venusaur, quantity: 3 },
          { copyId: pikachu, quantity: 1 },
        ],
      },
      skipped: [{ copyId: foreign, reason: "not_owned" }],
    });
  });
});

describe("a listed bundle", () => {
  it("shows its overlaps to the seller and is named on the single offer that shares a copy", async () => {
    const user = await signUp();
    const venusaur = await copy(user);
    const pikachu = await copy(user, PIKACHU, 1);
    const single = await send("POST", "/v1/offers", user, listing([{ copyId: venusaur, quantity: 1 }], "Venusaur"));
    const bundle = await send(
      "POST",
      "/v1/bundles",
      user,
      listing([
        { copyId: venusaur, quantity: 1 },
        { copyId: pikachu, quantity: 1 },
      ]),
    );
    expect(bundle.status).toBe(201);

    const overlaps = await send("GET", `/v1/bundles/${bundle.body.id}/overlaps`, user);
    expect(overlaps.body.items).toEqual([
      { offerId: single.body.id, kind: "single", title: "Venusaur", copyIds: [venusaur] },
    ]);
    expect((await send("GET", `/v1/bundles/${bundle.body.id}/overlaps`, other)).status).toBe(403);

    const containing = await send("GET", `/v1/bundles/containing?offerId=${single.body.id}`, null);
    expect(containing.body.items.map((o: { id: string }) => o.id)).toEqual([bundle.body.id]);
  });

  it("resumes where it stood once closed, unless a copy has gone meanwhile", async () => {
    const user = await signUp();
    const venusaur = await copy(user, VENUSAUR, 1);
    const pikachu = await copy(user, PIKACHU, 1);
    const bundle = await send(
      "POST",
      "/v1/bundles",
      user,
      listing([
        { copyId: venusaur, quantity: 1 },
        { copyId: pikachu, quantity: 1 },
      ]),
    );
    const id = bundle.body.id;
    const single = await send("POST", "/v1/offers", user, listing([{ copyId: venusaur, quantity: 1 }], "Venusaur"));
    expect((await send("POST", `/v1/bundles/${single.body.id}/resume`, user, {})).status).toBe(404);

    await send("POST", `/v1/offers/${id}/close`, user, {});
    expect((await send("POST", `/v1/bundles/${id}/resume`, other, {})).status).toBe(403);
    const resumed = await send("POST", `/v1/bundles/${id}/resume`, user, {});
    expect(resumed.status).toBe(200);
    expect(resumed.body).toMatchObject({ status: "active", listedAt: bundle.body.listedAt, relistCount: 1 });

    await send("POST", `/v1/offers/${id}/close`, user, {});
    await send("POST", `/v1/inventory/copies/${pikachu}/adjust`, user, { delta: -1 });
    const gone = await send("POST", `/v1/bundles/${id}/resume`, user, {});
    expect(gone.status).toBe(409);
    expect(gone.body.error.code).toBe("bundle_unavailable");
  });
});
