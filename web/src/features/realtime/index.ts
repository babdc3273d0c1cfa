// What other features use of the realtime channel: its status, the live connection, the
// frames screens listen to, and the unread counters it keeps fresh.
export type { ServerFrame } from "./connection";
export {
  conversationsUnreadKey,
  conversationsUnreadQueryOptions,
  notificationsUnreadKey,
  notificationsUnreadQueryOptions,
} from "./counters";
export {
  deliveredFrame,
  realtimeConnection,
  setFocusedConversation,
  subscribeFrames,
  useRealtimeStatus,
} from "./realtime-connection";
