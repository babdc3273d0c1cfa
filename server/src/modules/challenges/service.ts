import { CHALLENGE_LIMITS, type ChallengeDetail, type ChallengeInput, type ChallengeSummary } from "@quorvel/domain";
import type { DB } from "../../db/database";
import { ApiError, notFound } from "../../http/errors";
import { json, newId, nowIso } from "../../http/util";
import type { ChallengeMemberTable, ChallengeTable } from "../friends/tables";
import { friendIds } from "../friends/relations";
import { userByUsername, userCards, usersByIds } from "../friends/user-cards";
import { inChunks, itemViews } from "../wishlists/items";
import "../wishlists/tables";

// Collecting challenges between friends: a fixed list of cards (a set, or a wishlist as it was
// when the challenge started) and, for each member, how many of them they own right now. The
// progress is read from the members' copies every time, so it always matches their collections.

type Status = ChallengeSummary["myStatus"];
const ACTIVE: Status[] = ["owner", "joined", "invited"];
const SOURCE_SETS_SHOWN = 200;

const tooMany = (code: string, message: string, limit: number) => new ApiError(409, code, message, { limit });

export class ChallengeService {
  constructor(private readonly db: DB) {}

  async sources(userId: string) {
    const [sets, wishlists] = await Promise.all([
      this.db
        .selectFrom("sets")
        .select(["id", "name", "card_count"])
        .orderBy("release_date", "desc")
        .limit(SOURCE_SETS_SHOWN)
        .execute(),
      this.db
        .selectFrom("wishlists")
        .select(["id", "name"])
        .select((eb) =>
          eb
            .selectFrom("wishlist_items")
            .select(eb.fn.countAll<number>().as("n"))
            .whereRef("wishlist_items.wishlist_id", "=", "wishlists.id")
            .as("items"),
        )
        .where("user_id", "=", userId)
        .orderBy("created_at")
        .execute(),
    ]);
    return {
      sets: sets.map((s) => ({ id: s.id, name: s.name, cardCount: Number(s.card_count ?? 0) })),
      wishlists: wishlists.map((w) => ({ id: w.id, name: w.name, itemCount: Number(w.items ?? 0) })),
    };
  }

  /** The target cards of a source the user may use: any catalogue set, or one of their own wishlists. */
  private async target(userId: string, source: ChallengeInput["source"]): Promise<{ name: string; itemIds: string[] }> {
    if (source.type === "set") {
      const set = await this.db.selectFrom("sets").select("name").where("id", "=", source.id).executeTakeFirst();
      if (!set) throw notFound("no such set");
      const items = await this.db
        .selectFrom("items")
        .select("id")
        .where("set_id", "=", source.id)
        .orderBy("id")
        .execute();
      return { name: set.name, itemIds: items.map((i) => i.id) };
    }
    const list = await this.db
      .selectFrom("wishlists")
      .select("name")
      .where("id", "=", source.id)
      .where("user_id", "=", userId)
      .executeTakeFirst();
    if (!list) throw notFound("no such wishlist");
    const items = await this.db
      .selectFrom("wishlist_items")
      .select("item_id")
      .where("wishlist_id", "=", source.id)
      .execute();
    return { name: list.name, itemIds: [...new Set(items.map((i) => i.item_id))].sort() };
  }

  private async activeCount(userId: string): Promise<number> {
    const row = await this.db
      .selectFrom("challenge_members")
      .innerJoin("challenges", "challenges.id", "challenge_members.challenge_id")
      .select((eb) => eb.fn.countAll<number>().as("n"))
      .where("challenge_members.user_id", "=", userId)
      .where("challenge_members.status", "in", ["owner", "joined"])
      .where((eb) => eb.or([eb("challenges.ends_at", "is", null), eb("challenges.ends_at", ">", nowIso())]))
      .executeTakeFirstOrThrow();
    return Number(row.n);
  }

  /** The users behind the names, each one a friend of the inviter. */
  private async friendsNamed(userId: string, usernames: string[]) {
    const friends = new Set(await friendIds(this.db, userId));
    const out = [];
    for (const [index, username] of usernames.entries()) {
      const user = await userByUsername(this.db, username);
      if (!user || !friends.has(user.id))
        throw new ApiError(400, "not_friends", "you can only invite your friends", {
          issues: [{ path: `invite.${index}`, message: "not a friend" }],
        });
      out.push(user);
    }
    return out;
  }

  /** Starts a challenge; answers it with the ids of the friends invited, to tell them. */
  async create(userId: string, input: ChallengeInput): Promise<{ challenge: ChallengeDetail; invited: string[] }> {
    const { name, itemIds } = await this.target(userId, input.source);
    if (!itemIds.length)
      throw new ApiError(400, "validation_failed", "the source has no cards", {
        issues: [{ path: "source", message: "empty" }],
      });
    if (itemIds.length > CHALLENGE_LIMITS.itemsPerChallenge)
      throw tooMany(
        "too_many_challenge_items",
        `at most ${CHALLENGE_LIMITS.itemsPerChallenge} cards in a challenge`,
        CHALLENGE_LIMITS.itemsPerChallenge,
      );
    if ((await this.activeCount(userId)) >= CHALLENGE_LIMITS.activePerUser)
      throw tooMany(
        "too_many_challenges",
        `at most ${CHALLENGE_LIMITS.activePerUser} running challenges`,
        CHALLENGE_LIMITS.activePerUser,
      );
    const invited = await this.friendsNamed(userId, [...new Set(input.invite)]);
    const now = nowIso();
    const challenge: ChallengeTable = {
      id: newId(),
      owner_id: userId,
      title: input.title,
      source_type: input.source.type,
      source_id: input.source.id,
      source_name: name,
      item_ids: JSON.stringify(itemIds),
      ends_at: input.days ? new Date(Date.now() + input.days * 86_400_000).toISOString() : null,
      created_at: now,
    };
    await this.db.transaction().execute(async (trx) => {
      await trx.insertInto("challenges").values(challenge).execute();
      await trx
        .insertInto("challenge_members")
        .values([
          { challenge_id: challenge.id, user_id: userId, status: "owner", created_at: now, responded_at: now },
          ...invited.map((u) => ({
            challenge_id: challenge.id,
            user_id: u.id,
            status: "invited",
            created_at: now,
            responded_at: null,
          })),
        ])
        .execute();
    });
    return { challenge: await this.detail(userId, challenge.id), invited: invited.map((u) => u.id) };
  }

  /** The challenge and the viewer's place in it; members who declined see it no more. */
  private async membership(userId: string, id: string) {
    const row = await this.db
      .selectFrom("challenges")
      .innerJoin("challenge_members", "challenge_members.challenge_id", "challenges.id")
      .selectAll("challenges")
      .select("challenge_members.status")
      .where("challenges.id", "=", id)
      .where("challenge_members.user_id", "=", userId)
      .where("challenge_members.status", "in", ACTIVE)
      .executeTakeFirst();
    if (!row) throw notFound("no such challenge");
    return row;
  }

  private async summaries(
    userId: string,
    rows: Array<ChallengeTable & { status: string }>,
  ): Promise<{ summaries: ChallengeSummary[]; owned: Map<string, Set<string>> }> {
    if (!rows.length) return { summaries: [], owned: new Map() };
    const members = await this.db
      .selectFrom("challenge_members")
      .selectAll()
      .where(
        "challenge_id",
        "in",
        rows.map((r) => r.id),
      )
      .where("status", "!=", "declined")
      .execute();
    const users = await usersByIds(
      this.db,
      members.map((m) => m.user_id),
    );
    const cards = await userCards(this.db, users, () => "friend");
    const allItems = [...new Set(rows.flatMap((r) => json<string[]>(r.item_ids, [])))];
    // Which of the target cards each member owns: one read of their copies for all challenges.
    const copies = await inChunks(allItems, (chunk) =>
      this.db
        .selectFrom("copies")
        .select(["user_id", "item_id"])
        .where(
          "user_id",
          "in",
          users.map((u) => u.id),
        )
        .where("item_id", "in", chunk)
        .where("quantity", ">", 0)
        .groupBy(["user_id", "item_id"])
        .execute(),
    );
    const owned = new Map<string, Set<string>>();
    for (const c of copies) {
      const set = owned.get(c.user_id) ?? new Set<string>();
      set.add(c.item_id);
      owned.set(c.user_id, set);
    }
    const now = nowIso();
    const summaries = rows.map((r) => {
      const itemIds = json<string[]>(r.item_ids, []);
      const own = (memberId: string) => itemIds.filter((i) => owned.get(memberId)?.has(i)).length;
      const list = members
        .filter((m: ChallengeMemberTable) => m.challenge_id === r.id)
        .flatMap((m) => {
          const card = cards.get(m.user_id);
          return card ? [{ ...card, status: m.status as Status, owned: own(m.user_id) }] : [];
        })
        .sort((a, b) => b.owned - a.owned || a.displayName.localeCompare(b.displayName));
      return {
        id: r.id,
        title: r.title,
        source: { type: r.source_type, id: r.source_id, name: r.source_name },
        total: itemIds.length,
        endsAt: r.ends_at,
        ended: r.ends_at !== null && r.ends_at <= now,
        myStatus: r.status as Status,
        members: list,
        createdAt: r.created_at,
      };
    });
    return { summaries, owned };
  }

  async list(userId: string): Promise<ChallengeSummary[]> {
    const rows = await this.db
      .selectFrom("challenges")
      .innerJoin("challenge_members", "challenge_members.challenge_id", "challenges.id")
      .selectAll("challenges")
      .select("challenge_members.status")
      .where("challenge_members.user_id", "=", userId)
      .where("challenge_members.status", "in", ACTIVE)
      .orderBy("challenges.created_at", "desc")
      .execute();
    return (await this.summaries(userId, rows)).summaries;
  }

  async detail(userId: string, id: string): Promise<ChallengeDetail> {
    const row = await this.membership(userId, id);
    const { summaries, owned } = await this.summaries(userId, [row]);
    const summary = summaries[0] as ChallengeSummary;
    const itemIds = json<string[]>(row.item_ids, []);
    const views = await itemViews(this.db, itemIds);
    const usernames = new Map((await usersByIds(this.db, [...owned.keys()])).map((u) => [u.id, u.username]));
    return {
      ...summary,
      items: itemIds.flatMap((itemId) => {
        const item = views.get(itemId);
        if (!item) return [];
        const ownedBy = [...owned.entries()]
          .filter(([, items]) => items.has(itemId))
          .flatMap(([memberId]) => {
            const member = summary.members.find((m) => m.username === usernames.get(memberId));
            return member && member.status !== "invited" ? [member.username] : [];
          });
        return [{ item, ownedBy }];
      }),
    };
  }

  /** The owner deletes the challenge for everyone; a member leaves it. */
  async remove(userId: string, id: string): Promise<void> {
    const row = await this.membership(userId, id);
    if (row.status === "owner") {
      await this.db.deleteFrom("challenges").where("id", "=", id).where("owner_id", "=", userId).execute();
      return;
    }
    await this.db
      .updateTable("challenge_members")
      .set({ status: "declined", responded_at: nowIso() })
      .where("challenge_id", "=", id)
      .where("user_id", "=", userId)
      .execute();
  }

  async friends(userId: string, id: string) {
    await this.membership(userId, id);
    const ids = await friendIds(this.db, userId);
    const [users, members] = await Promise.all([
      usersByIds(this.db, ids),
      this.db.selectFrom("challenge_members").select(["user_id", "status"]).where("challenge_id", "=", id).execute(),
    ]);
    const cards = await userCards(this.db, users, () => "friend");
    return users
      .map((u) => ({
        ...(cards.get(u.id) as NonNullable<ReturnType<typeof cards.get>>),
        status: (members.find((m) => m.user_id === u.id)?.status ?? null) as Status | null,
      }))
      .sort((a, b) => a.displayName.localeCompare(b.displayName));
  }

  /** Members invite their friends; someone who declined earlier may be asked again. */
  async invite(userId: string, id: string, usernames: string[]): Promise<{ invited: string[] }> {
    const row = await this.membership(userId, id);
    if (row.status === "invited") throw new ApiError(403, "forbidden", "join the challenge before inviting others");
    const users = await this.friendsNamed(userId, [...new Set(usernames)]);
    const now = nowIso();
    const invited: string[] = [];
    await this.db.transaction().execute(async (trx) => {
      const members = await trx
        .selectFrom("challenge_members")
        .select(["user_id", "status"])
        .where("challenge_id", "=", id)
        .execute();
      const activeMembers = members.filter((m) => m.status !== "declined").length;
      const fresh = users.filter((u) => !members.some((m) => m.user_id === u.id && m.status !== "declined"));
      if (activeMembers + fresh.length > CHALLENGE_LIMITS.membersPerChallenge)
        throw tooMany(
          "too_many_challenge_members",
          `at most ${CHALLENGE_LIMITS.membersPerChallenge} members in a challenge`,
          CHALLENGE_LIMITS.membersPerChallenge,
        );
      for (const u of fresh) {
        await trx
          .insertInto("challenge_members")
          .values({ challenge_id: id, user_id: u.id, status: "invited", created_at: now, responded_at: null })
          .onConflict((oc) =>
            oc
              .columns(["challenge_id", "user_id"])
              .doUpdateSet({ status: "invited", created_at: now, responded_at: null }),
          )
          .execute();
        invited.push(u.id);
      }
    });
    return { invited };
  }

  async respond(userId: string, id: string, accept: boolean): Promise<ChallengeDetail | null> {
    const row = await this.membership(userId, id);
    if (row.status !== "invited") throw new ApiError(409, "conflict", "you already answered this invitation");
    if (accept && (await this.activeCount(userId)) >= CHALLENGE_LIMITS.activePerUser)
      throw tooMany(
        "too_many_challenges",
        `at most ${CHALLENGE_LIMITS.activePerUser} running challenges`,
        CHALLENGE_LIMITS.activePerUser,
      );
    await this.db
      .updateTable("challenge_members")
      .set({ status: accept ? "joined" : "declined", responded_at: nowIso() })
      .where("challenge_id", "=", id)
      .where("user_id", "=", userId)
      .where("status", "=", "invited")
      .execute();
    return accept ? this.detail(userId, id) : null;
  }

  /** The owner and joined members, to tell them of a change. */
  async memberIds(id: string): Promise<string[]> {
    const rows = await this.db
      .selectFrom("challenge_members")
      .select("user_id")
      .where("challenge_id", "=", id)
      .where("status", "in", ["owner", "joined"])
      .execute();
    return rows.map((r) => r.user_id);
  }
}
