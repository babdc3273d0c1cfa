import type { Feature } from "@/lib/meta";
import { m } from "@/paraglide/messages.js";

export type NavItem = { to: string; label: () => string; feature?: Feature; staff?: boolean };

// Primary navigation, in the order users see it.
export const PRIMARY_NAV: NavItem[] = [
  { to: "/dashboard", label: m.nav_dashboard },
  { to: "/cards", label: m.nav_cards },
  { to: "/my-cards", label: m.nav_my_cards },
  { to: "/binders", label: m.nav_binders },
  { to: "/collections", label: m.nav_collections },
  { to: "/wishlists", label: m.nav_wishlists },
  { to: "/decks", label: m.nav_decks },
  { to: "/portfolio", label: m.nav_portfolio },
  { to: "/local", label: m.nav_local, feature: "local" },
  { to: "/meta", label: m.nav_ph_meta, feature: "phMeta" },
  { to: "/board", label: m.nav_board, feature: "board" },
  { to: "/board/mine", label: m.nav_my_offers, feature: "board" },
  { to: "/board/deals", label: m.nav_deals, feature: "board" },
  { to: "/messages", label: m.nav_messages, feature: "chat" },
  { to: "/matches", label: m.nav_matches, feature: "board" },
  { to: "/friends", label: m.nav_friends },
  { to: "/challenges", label: m.nav_challenges },
  { to: "/admin", label: m.nav_admin, staff: true },
];
