import type { ClientFrame } from "@quorvel/domain";

/**
 * The in-process event bus of the realtime channel. Families publish frames for a user;
 * every open socket of that user receives them. Counters that appear in `unread.count` are
 * contributed by the families that own them.
 */
export interface Frame {
  type: string;
  data: Record<string, unknown>;
  at?: string;
}

type Listener = (frame: Frame) => void;
/** A family's handler of what clients send (typing, delivery); it must not throw. */
type ClientFrameHandler = (userId: string, frame: ClientFrame) => Promise<void>;
/** Told when a user's first socket opens (online) and their last one closes (offline). */
type PresenceHandler = (userId: string, online: boolean) => Promise<void>;

/** What one open socket told us: the conversation on screen and the offers being looked at. */
export interface ConnectionState {
  focus: { conversationId: string | null; visible: boolean };
  watched: Set<string>;
}

const MAX_WATCHED_OFFERS = 200;
type Counter = (userId: string) => Promise<number>;

export class EventBus {
  private readonly listeners = new Map<string, Set<Listener>>();
  private readonly states = new Map<Listener, ConnectionState>();
  private readonly closers = new Map<Listener, () => void>();
  private readonly counters = new Map<string, Counter>();
  private readonly clientFrameHandlers: ClientFrameHandler[] = [];
  private readonly presenceHandlers: PresenceHandler[] = [];

  /**
   * Adds an open socket of the user. `close` ends the socket when the user may no longer be
   * connected (a ban, a suspension); see `disconnect`.
   */
  subscribe(
    userId: string,
    listener: Listener,
    close: () => void = () => {},
  ): { state: ConnectionState; unsubscribe: () => void } {
    let set = this.listeners.get(userId);
    if (!set) {
      set = new Set();
      this.listeners.set(userId, set);
      this.presenceChanged(userId, true);
    }
    set.add(listener);
    const state: ConnectionState = { focus: { conversationId: null, visible: true }, watched: new Set() };
    this.states.set(listener, state);
    this.closers.set(listener, close);
    return {
      state,
      unsubscribe: () => {
        set.delete(listener);
        this.states.delete(listener);
        this.closers.delete(listener);
        if (set.size === 0 && this.listeners.get(userId) === set) {
          this.listeners.delete(userId);
          this.presenceChanged(userId, false);
        }
      },
    };
  }

  static watch(state: ConnectionState, offerIds: string[]): void {
    state.watched = new Set(offerIds.slice(0, MAX_WATCHED_OFFERS));
  }

  /** Whether any open socket of the user shows the conversation right now. */
  isViewing(userId: string, conversationId: string): boolean {
    for (const listener of this.listeners.get(userId) ?? []) {
      const s = this.states.get(listener);
      if (s?.focus.visible && s.focus.conversationId === conversationId) return true;
    }
    return false;
  }

  /** Users with an open socket watching the offer, for offer state frames. */
  watchersOf(offerId: string): string[] {
    const users: string[] = [];
    for (const [userId, set] of this.listeners) {
      if ([...set].some((l) => this.states.get(l)?.watched.has(offerId))) users.push(userId);
    }
    return users;
  }

  publish(userId: string, type: string, data: Record<string, unknown> = {}, at?: string): void {
    const set = this.listeners.get(userId);
    if (!set) return;
    const frame: Frame = at ? { type, data, at } : { type, data };
    for (const listener of [...set]) listener(frame);
  }

  /** Closes every open socket of the user, as a ban or a suspension does at once. */
  disconnect(userId: string): void {
    for (const listener of [...(this.listeners.get(userId) ?? [])]) this.closers.get(listener)?.();
  }

  isOnline(userId: string): boolean {
    return this.listeners.has(userId);
  }

  onClientFrame(handler: ClientFrameHandler): void {
    this.clientFrameHandlers.push(handler);
  }

  /** Hands a frame a client sent to the families that listen for it. */
  clientFrame(userId: string, frame: ClientFrame): void {
    for (const handler of this.clientFrameHandlers) void handler(userId, frame);
  }

  onPresence(handler: PresenceHandler): void {
    this.presenceHandlers.push(handler);
  }

  private presenceChanged(userId: string, online: boolean): void {
    for (const handler of this.presenceHandlers) void handler(userId, online);
  }

  registerCounter(name: "notifications" | "conversations", counter: Counter): void {
    this.counters.set(name, counter);
  }

  async unreadCounts(userId: string): Promise<{ notifications: number; conversations: number }> {
    const read = async (name: string) => (this.counters.has(name) ? this.counters.get(name)!(userId) : 0);
    return { notifications: await read("notifications"), conversations: await read("conversations") };
  }

  /** Recomputes the counters and sends them to the user's open sockets. */
  async pushUnreadCounts(userId: string): Promise<void> {
    if (!this.isOnline(userId)) return;
    this.publish(userId, "unread.count", await this.unreadCounts(userId));
  }
}
