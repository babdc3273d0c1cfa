import type { z } from "zod";
import { SHAREABLE_TARGETS, SHARE_LIMITS, type SharedView, type ShareRecord, type shareInput } from "@quorvel/domain";
import type { DB } from "../../db/database";
import { ApiError, notFound } from "../../http/errors";
import { newId, nowIso, randomToken } from "../../http/util";
import type { ShareTable } from "../friends/tables";
import { canSee, relationTo } from "../friends/relations";
import { usersByIds } from "../friends/user-cards";
import { publicCards } from "../users/profile";

// Shared links: a token that opens one binder, one set's progress or a profile's trade cards
// to whoever holds it, within what the owner's visibility settings allow. The answer carries
// the cards and the owner's public name only: no ids of copies, prices paid, notes or places.

type Shareable = (typeof SHAREABLE_TARGETS)[number];
const isShareable = (t: string): t is Shareable => (SHAREABLE_TARGETS as readonly string[]).includes(t);

export class ShareService {
  constructor(
    private readonly db: DB,
    private readonly webUrl: string,
  ) {}

  private record(row: ShareTable, title: string): ShareRecord {
    return {
      id: row.id,
      token: row.token,
      url: `${this.webUrl.replace(/\/$/, "")}/s/${row.token}`,
      targetType: row.target_type,
      targetId: row.target_id,
      title,
      label: row.label,
      opens: row.opens,
      lastOpenedAt: row.last_opened_at,
      revokedAt: row.revoked_at,
      createdAt: row.created_at,
    };
  }

  /** The name of what a link shares; null when it is gone (a deleted binder). */
  private async title(row: Pick<ShareTable, "user_id" | "target_type" | "target_id">): Promise<string | null> {
    if (row.target_type === "binder") {
      const binder = await this.db
        .selectFrom("binders")
        .select("name")
        .where("id", "=", row.target_id ?? "")
        .where("user_id", "=", row.user_id)
        .executeTakeFirst();
      return binder?.name ?? null;
    }
    if (row.target_type === "set") {
      const set = await this.db
        .selectFrom("sets")
        .select("name")
        .where("id", "=", row.target_id ?? "")
        .executeTakeFirst();
      return set?.name ?? null;
    }
    const [owner] = await usersByIds(this.db, [row.user_id]);
    return owner?.display_name ?? null;
  }

  async list(userId: string): Promise<ShareRecord[]> {
    const rows = await this.db
      .selectFrom("shares")
      .selectAll()
      .where("user_id", "=", userId)
      .orderBy("created_at", "desc")
      .execute();
    const out: ShareRecord[] = [];
    for (const row of rows) {
      const title = await this.title(row);
      if (title !== null) out.push(this.record(row, title));
    }
    return out;
  }

  async create(userId: string, input: z.output<typeof shareInput>): Promise<ShareRecord> {
    if (!isShareable(input.targetType))
      throw new ApiError(400, "not_shareable", `only a ${SHAREABLE_TARGETS.join(", ")} can be shared by link`);
    const targetId = input.targetType === "profile" ? null : (input.targetId ?? null);
    if (input.targetType !== "profile" && !targetId)
      throw new ApiError(400, "validation_failed", "name what to share", {
        issues: [{ path: "targetId", message: "required" }],
      });
    const title = await this.title({ user_id: userId, target_type: input.targetType, target_id: targetId });
    if (title === null) throw notFound(`no such ${input.targetType}`);
    const active = await this.db
      .selectFrom("shares")
      .select((eb) => eb.fn.countAll<number>().as("n"))
      .where("user_id", "=", userId)
      .where("revoked_at", "is", null)
      .executeTakeFirstOrThrow();
    if (Number(active.n) >= SHARE_LIMITS.sharesPerUser)
      throw new ApiError(409, "too_many_shares", `at most ${SHARE_LIMITS.sharesPerUser} shared links`, {
        limit: SHARE_LIMITS.sharesPerUser,
      });
    const row: ShareTable = {
      id: newId(),
      user_id: userId,
      token: randomToken(18),
      target_type: input.targetType,
      target_id: targetId,
      label: input.label || null,
      opens: 0,
      last_opened_at: null,
      revoked_at: null,
      created_at: nowIso(),
    };
    await this.db.insertInto("shares").values(row).execute();
    return this.record(row, title);
  }

  private async own(userId: string, id: string): Promise<ShareTable> {
    const row = await this.db
      .selectFrom("shares")
      .selectAll()
      .where("id", "=", id)
      .where("user_id", "=", userId)
      .executeTakeFirst();
    if (!row) throw notFound("no such shared link");
    return row;
  }

  async edit(userId: string, id: string, patch: { label?: string | null; revoked?: true }): Promise<ShareRecord> {
    const row = await this.own(userId, id);
    const next = {
      label: patch.label === undefined ? row.label : patch.label || null,
      revoked_at: patch.revoked ? (row.revoked_at ?? nowIso()) : row.revoked_at,
    };
    await this.db.updateTable("shares").set(next).where("id", "=", id).where("user_id", "=", userId).execute();
    return this.record({ ...row, ...next }, (await this.title(row)) ?? "");
  }

  async remove(userId: string, id: string): Promise<void> {
    await this.own(userId, id);
    await this.db.deleteFrom("shares").where("id", "=", id).where("user_id", "=", userId).execute();
  }

  private async live(token: string): Promise<ShareTable> {
    const row = await this.db.selectFrom("shares").selectAll().where("token", "=", token).executeTakeFirst();
    if (!row) throw notFound("no such shared link");
    if (row.revoked_at) throw new ApiError(410, "share_revoked", "this link was turned off by its owner");
    return row;
  }

  /** What the link shows to this viewer (null when signed out). */
  async open(token: string, viewerId: string | null): Promise<SharedView> {
    const row = await this.live(token);
    const [owner] = await usersByIds(this.db, [row.user_id]);
    if (!owner) throw notFound("no such shared link");
    const relation = await relationTo(this.db, viewerId, owner.id);
    const ownerRef = { username: owner.username, displayName: owner.display_name };
    const title = await this.title(row);
    if (title === null) throw notFound("the shared item was deleted");
    const closed = () => new ApiError(403, "share_private", "the owner shows this only to their friends or to no one");

    if (row.target_type === "binder") {
      const binder = await this.db
        .selectFrom("binders")
        .select("visibility")
        .where("id", "=", row.target_id ?? "")
        .where("user_id", "=", owner.id)
        .executeTakeFirstOrThrow();
      if (!canSee(binder.visibility, relation)) throw closed();
      const cards = await publicCards(
        this.db,
        (q) => q.where("user_id", "=", owner.id).where("binder_id", "=", row.target_id),
        "owned",
      );
      return { targetType: "binder", title, owner: ownerRef, cards, total: null, createdAt: row.created_at };
    }
    // A set's progress and a profile's trade cards are the profile's to show.
    if (!canSee(owner.visibility, relation)) throw closed();
    if (row.target_type === "set") {
      const setId = row.target_id ?? "";
      const [cards, set] = await Promise.all([
        publicCards(
          this.db,
          (q) =>
            q
              .where("user_id", "=", owner.id)
              .where("item_id", "in", this.db.selectFrom("items").select("id").where("set_id", "=", setId)),
          "owned",
        ),
        this.db
          .selectFrom("items")
          .select((eb) => eb.fn.countAll<number>().as("n"))
          .where("set_id", "=", setId)
          .executeTakeFirstOrThrow(),
      ]);
      return { targetType: "set", title, owner: ownerRef, cards, total: Number(set.n), createdAt: row.created_at };
    }
    const cards = await publicCards(
      this.db,
      (q) => q.where("user_id", "=", owner.id).where("trade_quantity", ">", 0),
      "trade",
    );
    return { targetType: "profile", title, owner: ownerRef, cards, total: null, createdAt: row.created_at };
  }

  /** Counts an opening of the link; the owner's own visits do not count. */
  async countOpen(token: string, viewerId: string | null): Promise<void> {
    const row = await this.live(token);
    if (row.user_id === viewerId) return;
    await this.db
      .updateTable("shares")
      .set((eb) => ({ opens: eb("opens", "+", 1), last_opened_at: nowIso() }))
      .where("id", "=", row.id)
      .execute();
  }
}
