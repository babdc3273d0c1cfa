// The tables of wishlists, decks and extras, added to the database's table types here so
// that their family keeps them in one place.

export interface WishlistTable {
  id: string;
  user_id: string;
  name: string;
  description: string | null;
  visibility: string;
  source: string;
  source_id: string | null;
  alerts_enabled: number;
  created_at: string;
  updated_at: string;
}

export interface WishlistItemTable {
  id: string;
  wishlist_id: string;
  user_id: string;
  item_id: string;
  /** "" when any printing will do. */
  variant: string;
  quantity: number;
  priority: string;
  target_price: number | null;
  currency: string | null;
  alert_enabled: number;
  alert_state: string | null;
  alert_fired_at: string | null;
  note: string | null;
  created_at: string;
  updated_at: string;
}

export interface DeckTable {
  id: string;
  user_id: string;
  name: string;
  format: string;
  description: string | null;
  created_at: string;
  updated_at: string;
}

export interface DeckCardTable {
  deck_id: string;
  item_id: string;
  count: number;
  position: number;
}

export interface ExtrasDismissalTable {
  user_id: string;
  item_id: string;
  created_at: string;
}

declare module "../../db/schema" {
  interface Database {
    wishlists: WishlistTable;
    wishlist_items: WishlistItemTable;
    decks: DeckTable;
    deck_cards: DeckCardTable;
    extras_dismissals: ExtrasDismissalTable;
  }
}
