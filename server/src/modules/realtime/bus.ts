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
type Counter = (userId: string) => Promise<number>;

export class EventBus {
  private readonly listeners = new Map<string, Set<Listener>>();
  private readonly counters = new Map<string, Counter>();

  subscribe(userId: string, listener: Listener): () => void {
    let set = this.listeners.get(userId);
    if (!set) {
      set = new Set();
      this.listeners.set(userId, set);
    }
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0) this.listeners.delete(userId);
    };
  }

  publish(userId: string, type: string, data: Record<string, unknown> = {}, at?: string): void {
    const set = this.listeners.get(userId);
    if (!set) return;
    const frame: Frame = at ? { type, data, at } : { type, data };
    for (const listener of [...set]) listener(frame);
  }

  isOnline(userId: string): boolean {
    return this.listeners.has(userId);
  }

  registerCounter(name: 'notifications' | 'conversations', counter: Counter): void {
    this.counters.set(name, counter);
  }

  async unreadCounts(userId: string): Promise<{ notifications: number; conversations: number }> {
    const read = async (name: string) => (this.counters.has(name) ? this.counters.get(name)!(userId) : 0);
    return { notifications: await read('notifications'), conversations: await read('conversations') };
  }

  /** Recomputes the counters and sends them to the user's open sockets. */
  async pushUnreadCounts(userId: string): Promise<void> {
    if (!this.isOnline(userId)) return;
    this.publish(userId, 'unread.count', await this.unreadCounts(userId));
  }
}
