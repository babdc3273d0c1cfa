import type { DB } from "../../db/database";
import { newId, nowIso } from "../../http/util";
import type { EventBus } from "../realtime/bus";

export type Notify = (userId: string, type: string, data: Record<string, unknown>) => Promise<void>;

/**
 * How this family tells a user something: a row in their notifications and a frame on their
 * open sockets. Every notification of wishlists goes through here.
 */
export function notifier(db: DB, bus: EventBus): Notify {
  return async (userId, type, data) => {
    const at = nowIso();
    await db
      .insertInto("notifications")
      .values({ id: newId(), user_id: userId, type, data: JSON.stringify(data), read_at: null, created_at: at })
      .execute();
    bus.publish(userId, "notification.created", { type, ...data }, at);
    await bus.pushUnreadCounts(userId);
  };
}
