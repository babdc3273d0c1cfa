import { m } from "@/paraglide/messages.js";

const VISIBILITY: Record<string, () => string> = {
  private: () => m.wishlists_visibility_private(),
  friends: () => m.wishlists_visibility_friends(),
  public: () => m.wishlists_visibility_public(),
};
export const visibilityName = (v: string) => VISIBILITY[v]?.() ?? v;

const PRIORITY: Record<string, () => string> = {
  high: () => m.wishlists_priority_high(),
  normal: () => m.wishlists_priority_normal(),
  low: () => m.wishlists_priority_low(),
};
export const priorityName = (p: string) => PRIORITY[p]?.() ?? p;
