import type { FastifyInstance } from "fastify";
import type { DB } from "../db/database";
import { hashPassword } from "../auth/passwords";
import { createUser } from "../modules/me/service";
import { json, nowIso } from "../http/util";
import { DEMO_EMAIL } from "./demo";

const TRADER_PASSWORD = "quorvel-demo-trader";
const PESOS_PER_USD = 57;

interface Trader {
  username: string;
  name: string;
  cards: Array<{ setId: string; take: number }>;
}

// Two collectors who trade with the demonstration account, so that the board, the offer
// pages and the chat have something to show on a development machine.
const TRADERS: Trader[] = [
  {
    username: "mika_trades",
    name: "Mika Reyes",
    cards: [
      { setId: "swsh7", take: 4 },
      { setId: "sv03.5", take: 3 },
    ],
  },
  {
    username: "paolo_cards",
    name: "Paolo Santos",
    cards: [
      { setId: "base1", take: 3 },
      { setId: "sv03.5", take: 3 },
    ],
  },
];

/**
 * Fills the development server with a small trading world around the demonstration account:
 * two traders with copies, single offers and a bundle on the board, and a conversation with an
 * unread message. Everything goes through the real routes, so it obeys every rule they check.
 * Created once; later starts leave it as it is.
 */
export async function seedDemoWorld(app: FastifyInstance, db: DB): Promise<void> {
  if (await db.selectFrom("users").select("id").where("username", "=", TRADERS[0].username).executeTakeFirst()) return;
  const demo = await db.selectFrom("users").select("id").where("email", "=", DEMO_EMAIL).executeTakeFirst();
  if (!demo) return;
  // Trading and chat are for collectors of age; the demonstration people are.
  await db
    .updateTable("profiles")
    .set({ date_of_birth: "1994-05-17", updated_at: nowIso() })
    .where("user_id", "=", demo.id)
    .execute();

  const call = async <T>(token: string | null, method: "POST" | "PUT", url: string, payload: unknown): Promise<T> => {
    const res = await app.inject({
      method,
      url,
      payload: payload as object,
      headers: token ? { authorization: `Bearer ${token}` } : {},
    });
    if (res.statusCode >= 300) throw new Error(`demo world: ${method} ${url} answered ${res.statusCode}: ${res.body}`);
    return res.json() as T;
  };

  const tokens: string[] = [];
  for (const [t, trader] of TRADERS.entries()) {
    const email = `${trader.username}@quorvel.test`;
    await createUser(
      db,
      {
        email,
        name: trader.name,
        username: trader.username,
        passwordHash: await hashPassword(TRADER_PASSWORD),
        verified: true,
      },
      { edition: "ph", currency: "PHP", timeZone: "Asia/Manila" },
    );
    const { token } = await call<{ token: string }>(null, "POST", "/v1/auth/sign-in/email", {
      email,
      password: TRADER_PASSWORD,
    });
    await call(token, "PUT", "/v1/me/date-of-birth", { dateOfBirth: `199${t}-0${t + 3}-12` });
    tokens.push(token);

    const copies: Array<{ id: string; name: string; price: number }> = [];
    for (const { setId, take } of trader.cards) {
      const items = await db
        .selectFrom("items")
        .select(["id", "name", "variants", "usd"])
        .where("set_id", "=", setId)
        .where("kind", "=", "card")
        .orderBy("usd", "desc")
        .offset(t * take)
        .limit(take)
        .execute();
      for (const item of items) {
        const variant = json<string[]>(item.variants, ["normal"])[0] ?? "normal";
        const { copy } = await call<{ copy: { id: string } }>(token, "POST", "/v1/inventory/copies", {
          itemId: item.id,
          variant,
          quantity: 2,
        });
        // Asking prices near the market in pesos, rounded the way people price on a board.
        copies.push({
          id: copy.id,
          name: item.name,
          price: Math.max(50, Math.round(((item.usd ?? 1) * PESOS_PER_USD) / 10) * 10),
        });
      }
    }
    const delivery = t === 0 ? "both" : "meetup";
    for (const c of copies.slice(0, 3)) {
      await call(token, "POST", "/v1/offers", {
        title: `${c.name}, near mint`,
        amount: c.price,
        currency: "PHP",
        delivery,
        lines: [{ copyId: c.id, quantity: 1 }],
        description: "Pulled and sleeved straight away. Happy to send more photos.",
      });
    }
    const rest = copies.slice(3);
    if (rest.length >= 2) {
      await call(token, "POST", "/v1/bundles", {
        title: `${rest.length} cards bundle from ${trader.name.split(" ")[0]}`,
        amount: Math.max(100, Math.round(rest.reduce((sum, c) => sum + c.price, 0) * 0.009) * 100),
        currency: "PHP",
        delivery,
        lines: rest.map((c) => ({ copyId: c.id, quantity: 1 })),
        description: "All together for one price.",
      });
    }
  }

  const { conversation } = await call<{ conversation: { id: string } }>(tokens[0], "POST", "/v1/conversations", {
    username: "demo",
  });
  for (const body of [
    "Hi! Saw you collect Evolving Skies too.",
    "Still looking for anything from that set? I have a few doubles on the board.",
  ]) {
    await call(tokens[0], "POST", `/v1/conversations/${conversation.id}/messages`, { kind: "text", body });
  }
}
