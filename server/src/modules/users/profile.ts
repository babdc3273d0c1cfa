import type { Kysely, Transaction } from "kysely";
import type { PublicCard, PublicProfile, Relation } from "@quorvel/domain";
import type { Database } from "../../db/schema";
import { notFound } from "../../http/errors";
import { blockedBetween } from "../conversations/service";
import { canSee, friendIds, relationTo, visibleLevels } from "../friends/relations";
import { userByUsername, userCards, type UserRow } from "../friends/user-cards";
import { itemViews } from "../wishlists/items";
import "../wishlists/tables";

type Db = Kysely<Database> | Transaction<Database>;

// What others see of a user. The profile's visibility opens or closes the whole profile; each
// binder and wishlist on it is shown by its own visibility as well.

const MAX_PUBLIC_CARDS = 500;

/** The user behind a username as the viewer may know them; blocked pairs do not find each other. */
export async function visibleOwner(
  db: Db,
  username: string,
  viewerId: string | null,
): Promise<{ owner: UserRow; relation: Relation }> {
  const owner = await userByUsername(db, username);
  if (!owner) throw notFound("no such user");
  if (viewerId && viewerId !== owner.id && (await blockedBetween(db, viewerId, owner.id)))
    throw notFound("no such user");
  return { owner, relation: await relationTo(db, viewerId, owner.id) };
}

export async function publicProfile(db: Db, username: string, viewerId: string | null): Promise<PublicProfile> {
  const { owner, relation } = await visibleOwner(db, username, viewerId);
  const visible = canSee(owner.visibility, relation);
  const blocked =
    !!viewerId &&
    !!(await db
      .selectFrom("blocks")
      .select("user_id")
      .where("user_id", "=", viewerId)
      .where("blocked_user_id", "=", owner.id)
      .executeTakeFirst());
  const closed: PublicProfile = {
    username: owner.username,
    displayName: owner.display_name,
    relation,
    visibility: owner.visibility as PublicProfile["visibility"],
    visible: false,
    bio: null,
    place: null,
    memberSince: null,
    friendCount: null,
    copyCount: null,
    tradeCardCount: null,
    completedDeals: null,
    binders: [],
    wishlists: [],
    blocked,
  };
  if (!visible) return closed;

  const levels = visibleLevels(relation);
  const [profile, cards, friends, copies, deals, binders, wishlists] = await Promise.all([
    db.selectFrom("profiles").select("bio").where("user_id", "=", owner.id).executeTakeFirst(),
    userCards(db, [owner], () => relation),
    friendIds(db, owner.id),
    db
      .selectFrom("copies")
      .select([(eb) => eb.fn.sum<number>("quantity").as("n"), (eb) => eb.fn.sum<number>("trade_quantity").as("t")])
      .where("user_id", "=", owner.id)
      .executeTakeFirst(),
    db
      .selectFrom("deals")
      .select((eb) => eb.fn.countAll<number>().as("n"))
      .where("status", "=", "completed")
      .where((eb) => eb.or([eb("seller_id", "=", owner.id), eb("buyer_id", "=", owner.id)]))
      .executeTakeFirst(),
    db
      .selectFrom("binders")
      .select(["id", "name", "visibility", "open_for_trade"])
      .select((eb) =>
        eb
          .selectFrom("copies")
          .select((sub) => sub.fn.sum<number>("copies.quantity").as("n"))
          .whereRef("copies.binder_id", "=", "binders.id")
          .as("cards"),
      )
      .where("user_id", "=", owner.id)
      .where("visibility", "in", levels)
      .orderBy("created_at")
      .execute(),
    db
      .selectFrom("wishlists")
      .select(["id", "name", "visibility"])
      .select((eb) =>
        eb
          .selectFrom("wishlist_items")
          .select(eb.fn.countAll<number>().as("n"))
          .whereRef("wishlist_items.wishlist_id", "=", "wishlists.id")
          .as("items"),
      )
      .where("user_id", "=", owner.id)
      .where("visibility", "in", levels)
      .orderBy("created_at")
      .execute(),
  ]);
  return {
    ...closed,
    visible: true,
    bio: profile?.bio ?? null,
    place: cards.get(owner.id)?.place ?? null,
    memberSince: owner.created_at,
    friendCount: friends.length,
    copyCount: Number(copies?.n ?? 0),
    tradeCardCount: Number(copies?.t ?? 0),
    completedDeals: Number(deals?.n ?? 0),
    binders: binders.map((b) => ({
      id: b.id,
      name: b.name,
      visibility: b.visibility as PublicProfile["visibility"],
      cardCount: Number(b.cards ?? 0),
      openForTrade: b.open_for_trade === 1,
    })),
    wishlists: wishlists.map((w) => ({
      id: w.id,
      name: w.name,
      visibility: w.visibility as PublicProfile["visibility"],
      itemCount: Number(w.items ?? 0),
    })),
  };
}

type CopyFilter = (q: ReturnType<typeof copyQuery>) => ReturnType<typeof copyQuery>;
const copyQuery = (db: Db) =>
  db
    .selectFrom("copies")
    .select(["item_id", "variant", "language", "condition", "grader", "grade", "quantity", "trade_quantity"]);

/**
 * Copies as others may see them: the card and its state, never its price paid, note, binder
 * or id. `trade` lists the quantity offered for trade instead of the quantity owned.
 */
export async function publicCards(db: Db, filter: CopyFilter, mode: "owned" | "trade"): Promise<PublicCard[]> {
  const rows = await filter(copyQuery(db)).orderBy("item_id").limit(MAX_PUBLIC_CARDS).execute();
  const views = await itemViews(
    db,
    rows.map((r) => r.item_id),
  );
  return rows.flatMap((r) => {
    const item = views.get(r.item_id);
    const quantity = mode === "trade" ? r.trade_quantity : r.quantity;
    if (!item || quantity <= 0) return [];
    return [
      {
        item,
        variant: r.variant,
        language: r.language,
        condition: r.condition,
        grader: r.grader,
        grade: r.grade,
        quantity,
      },
    ];
  });
}

export async function tradeCards(db: Db, username: string, viewerId: string | null): Promise<PublicCard[]> {
  const { owner, relation } = await visibleOwner(db, username, viewerId);
  if (!canSee(owner.visibility, relation)) throw notFound("no such user");
  return publicCards(db, (q) => q.where("user_id", "=", owner.id).where("trade_quantity", ">", 0), "trade");
}
