import { describe, expect, it } from "vitest";
import { api, signUp, type TestUser } from "./helpers";

const post = (user: TestUser, path: string, body: unknown, method = "POST") =>
  api(path, { token: user.token, body, method });
const lot = async (user: TestUser, id: string) =>
  (await api("/v1/inventory/copies?limit=100", { token: user.token })).body.items.find(
    (c: { id: string }) => c.id === id,
  );

describe("grading submissions", () => {
  it("holds a copy at the grader and turns it into a graded copy carrying its cost and the fee", async () => {
    const user = await signUp();
    const raw = await post(user, "/v1/inventory/copies", {
      itemId: "base1-4",
      variant: "holo:unlimited",
      quantity: 2,
      purchasePrice: 5000,
      purchaseCurrency: "PHP",
      acquiredAt: "2025-01-10",
    });
    const copyId = raw.body.copy.id;
    const sent = await post(user, "/v1/grading/submissions", { copyId, company: "PSA", cost: 1500, currency: "PHP" });
    expect(sent.status).toBe(201);
    expect(sent.body).toMatchObject({ status: "sent", company: "PSA", result: null });
    expect(await lot(user, copyId)).toMatchObject({ quantity: 2, reservedQuantity: 1 });

    const id = sent.body.id;
    expect((await post(user, `/v1/grading/submissions/${id}`, { status: "grading" }, "PATCH")).body.status).toBe(
      "grading",
    );
    const back = await post(user, `/v1/grading/submissions/${id}`, { status: "sent" }, "PATCH");
    expect(back.status).toBe(409);

    const graded = await post(user, `/v1/grading/submissions/${id}/results`, {
      grade: 9,
      subgrades: { centering: 8.5 },
      certNumber: "12345678",
    });
    expect(graded.body).toMatchObject({ status: "shipped_back", result: { grade: 9, refused: null } });
    expect(await lot(user, copyId)).toMatchObject({ quantity: 1, reservedQuantity: 0 });
    expect(await lot(user, graded.body.result.gradedCopyId)).toMatchObject({
      grader: "PSA",
      grade: 9,
      certNumber: "12345678",
      purchasePrice: 6500,
      purchaseCurrency: "PHP",
      acquiredAt: "2025-01-10",
    });
    expect((await post(user, `/v1/grading/submissions/${id}/results`, { grade: 10 })).status).toBe(409);

    const market = await api("/v1/grading/market/base1-4", { token: user.token });
    const psa10 = market.body.grades.find(
      (g: { company: string; grade: number }) => g.company === "PSA" && g.grade === 10,
    );
    expect(psa10.valueMinor).toBeGreaterThan(market.body.rawMinor);
  });

  it("frees the copy on a refusal and refuses what cannot be sent", async () => {
    const user = await signUp();
    const raw = await post(user, "/v1/inventory/copies", { itemId: "base1-58", variant: "normal", quantity: 1 });
    const copyId = raw.body.copy.id;
    const sent = await post(user, "/v1/grading/submissions", { copyId, company: "CGC" });
    expect((await post(user, "/v1/grading/submissions", { copyId, company: "PSA" })).status).toBe(409);
    const refused = await post(user, `/v1/grading/submissions/${sent.body.id}/results`, { refused: "altered" });
    expect(refused.body.result).toMatchObject({ refused: "altered", gradedCopyId: null });
    expect(await lot(user, copyId)).toMatchObject({ quantity: 1, reservedQuantity: 0 });
    const sealed = await post(user, "/v1/inventory/copies", { itemId: "sealed-base1-booster_pack", variant: "sealed" });
    expect((await post(user, "/v1/grading/submissions", { copyId: sealed.body.copy.id, company: "PSA" })).status).toBe(
      409,
    );
    const other = await signUp();
    expect((await post(other, "/v1/grading/submissions", { copyId, company: "PSA" })).status).toBe(404);
    expect((await post(other, `/v1/grading/submissions/${sent.body.id}`, { note: "x" }, "PATCH")).status).toBe(404);
  });
});
