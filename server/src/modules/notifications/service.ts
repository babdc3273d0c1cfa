import type { Kysely, Transaction } from "kysely";
import type { Database, NotificationTable } from "../../db/schema";
import type { EventBus } from "../realtime/bus";
import { json, newId, nowIso } from "../../http/util";
import { allowsInApp } from "./categories";

type Db = Kysely<Database> | Transaction<Database>;

/**
 * What happened that concerns a user. The type names the event for the client's list, the
 * data carries the ids and names its text needs.
 */
export interface NotificationEvent {
  userId: string;
  type: string;
  data: Record<string, unknown>;
}

/**
 * Stores notifications and tells the users' open sockets at once. Rows are written inside the
 * caller's transaction where there is one, so that a notification exists exactly when the
 * change it reports does; the frames go out only after that change is committed.
 */
export class Notifier {
  constructor(
    private readonly db: Kysely<Database>,
    readonly bus: EventBus,
  ) {}

  /**
   * Writes the rows of the events each recipient's notification settings let through; hand
   * the answer to `push` once the transaction has committed.
   */
  async store(db: Db, events: NotificationEvent[]): Promise<NotificationTable[]> {
    events = await this.wanted(db, events);
    if (!events.length) return [];
    const now = nowIso();
    const rows: NotificationTable[] = events.map((e) => ({
      id: newId(),
      user_id: e.userId,
      type: e.type,
      data: JSON.stringify(e.data),
      read_at: null,
      created_at: now,
    }));
    // Many recipients at once (a match found by hundreds) go in slices the database accepts.
    for (let i = 0; i < rows.length; i += 500)
      await db
        .insertInto("notifications")
        .values(rows.slice(i, i + 500))
        .execute();
    return rows;
  }

  /** The events whose recipients have not switched their kind off, settings read in slices. */
  private async wanted(db: Db, events: NotificationEvent[]): Promise<NotificationEvent[]> {
    if (!events.length) return events;
    const userIds = [...new Set(events.map((e) => e.userId))];
    const settings = new Map<string, unknown>();
    for (let i = 0; i < userIds.length; i += 500) {
      const rows = await db
        .selectFrom("user_settings")
        .select(["user_id", "value"])
        .where("kind", "=", "notification")
        .where("user_id", "in", userIds.slice(i, i + 500))
        .execute();
      for (const row of rows) settings.set(row.user_id, json(row.value, null));
    }
    return events.filter((e) => allowsInApp(settings.get(e.userId), e.type));
  }

  /** Sends each stored notification and the new unread counts to its user's open sockets. */
  async push(rows: NotificationTable[]): Promise<void> {
    const users = new Set<string>();
    for (const row of rows) {
      if (!this.bus.isOnline(row.user_id)) continue;
      this.bus.publish(row.user_id, "notification.created", {
        id: row.id,
        type: row.type,
        data: JSON.parse(row.data),
        createdAt: row.created_at,
      });
      users.add(row.user_id);
    }
    await Promise.all([...users].map((u) => this.bus.pushUnreadCounts(u)));
  }

  /** Stores and sends in one step, for changes that are already committed. */
  async notify(...events: NotificationEvent[]): Promise<void> {
    await this.push(await this.store(this.db, events));
  }

  /**
   * Tells everyone looking at an offer that it changed (edited, closed, sold, relisted), and
   * the seller's other windows too, so that no screen keeps acting on an old state.
   */
  /** Tells both sides of a proposal made in a conversation that its state changed. */
  proposalChanged(row: {
    id: string;
    conversation_id: string | null;
    status: string;
    from_user_id: string;
    to_user_id: string;
  }) {
    if (!row.conversation_id) return;
    const data = { conversationId: row.conversation_id, proposalId: row.id, status: row.status };
    for (const userId of [row.from_user_id, row.to_user_id]) this.bus.publish(userId, "proposal.updated", data);
  }

  offerChanged(offer: { id: string; user_id: string }, state: string): void {
    const users = new Set([...this.bus.watchersOf(offer.id), offer.user_id]);
    for (const userId of users) this.bus.publish(userId, "offer.state", { offerId: offer.id, state });
  }
}
