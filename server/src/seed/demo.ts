import type { DB } from "../db/database";
import { hashPassword } from "../auth/passwords";
import { createUser } from "../modules/me/service";
import { newId, nowIso } from "../http/util";
import { json } from "../http/util";

export const DEMO_EMAIL = "demo@quorvel.test";
export const DEMO_PASSWORD = "quorvel-demo";

/**
 * A demonstration account with a small collection, for trying the program on a development
 * machine. Created once; later starts leave it as the user left it.
 */
export async function seedDemoAccount(db: DB): Promise<{ email: string; password: string }> {
  const existing = await db.selectFrom("users").select("id").where("email", "=", DEMO_EMAIL).executeTakeFirst();
  if (existing) return { email: DEMO_EMAIL, password: DEMO_PASSWORD };
  const user = await createUser(
    db,
    {
      email: DEMO_EMAIL,
      name: "Demo Collector",
      username: "demo",
      passwordHash: await hashPassword(DEMO_PASSWORD),
      verified: true,
    },
    { edition: "ph", currency: "PHP", timeZone: "Asia/Manila" },
  );
  const picks = await db
    .selectFrom("items")
    .select(["id", "variants", "language", "kind"])
    .where("set_id", "in", ["base1", "sv03.5", "swsh7", "SV2a"])
    .orderBy("usd", "desc")
    .limit(24)
    .execute();
  const now = Date.now();
  await db.transaction().execute(async (trx) => {
    for (const [i, item] of picks.entries()) {
      const at = new Date(now - i * 3_600_000).toISOString();
      await trx
        .insertInto("copies")
        .values({
          id: newId(),
          user_id: user.id,
          item_id: item.id,
          variant: json<string[]>(item.variants, ["normal"])[0],
          language: item.language,
          condition: ["NM", "LP", "NM", "MP"][i % 4],
          sealed_condition: item.kind === "sealed" ? "mint" : null,
          grader: i % 7 === 0 ? "PSA" : null,
          grade: i % 7 === 0 ? 9 : null,
          acquired_how: "purchase",
          acquired_at: at.slice(0, 10),
          purchase_price: 100 + i * 25,
          purchase_currency: "PHP",
          binder_id: null,
          note: null,
          quantity: 1 + (i % 3),
          reserved_quantity: 0,
          trade_quantity: i % 5 === 0 ? 1 : 0,
          created_at: at,
          updated_at: at,
        })
        .execute();
    }
    await trx
      .insertInto("notifications")
      .values({
        id: newId(),
        user_id: user.id,
        type: "welcome",
        data: JSON.stringify({ message: "Welcome to Quorvel!" }),
        read_at: null,
        created_at: nowIso(),
      })
      .execute();
  });
  return { email: DEMO_EMAIL, password: DEMO_PASSWORD };
}
