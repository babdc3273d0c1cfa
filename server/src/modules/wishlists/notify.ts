import type { DB } from "../../db/database";
import { Notifier } from "../notifications/service";
import type { EventBus } from "../realtime/bus";

export type Notify = (userId: string, type: string, data: Record<string, unknown>) => Promise<void>;

/** How this family tells a user something: through the notifications every family shares. */
export function notifier(db: DB, bus: EventBus): Notify {
  const notifications = new Notifier(db, bus);
  return (userId, type, data) => notifications.notify({ userId, type, data });
}
