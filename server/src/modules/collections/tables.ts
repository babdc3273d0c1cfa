// The tables of collections, set goals and upgrade dismissals, added to the database's table
// types here so that their family keeps them in one place.

export interface CollectionTable {
  id: string;
  user_id: string;
  name: string;
  description: string | null;
  pinned: number;
  status: string;
  upcoming_start: string | null;
  /** The catalogue filters, as a JSON array; a card any of them names is wanted. */
  rules_json: string;
  completion_level: string;
  lang_filter: string;
  include_jumbo: number;
  include_error_prints: number;
  created_at: string;
  updated_at: string;
}

/** Hand-picked cards: `include` wants a card whatever the rules say, `exclude` drops one. */
export interface CollectionCardTable {
  collection_id: string;
  item_id: string;
  kind: string;
  created_at: string;
}

/** The collection a copy that fits several goes to, as the user chose. */
export interface CollectionPickTable {
  copy_id: string;
  user_id: string;
  collection_id: string;
  created_at: string;
}

export interface SetGoalTable {
  user_id: string;
  set_id: string;
  level: string;
  updated_at: string;
}

/** An upgrade or fill suggestion the user declined: the pocket and the copy offered for it. */
export interface AllocationDismissalTable {
  user_id: string;
  slot_id: string;
  copy_id: string;
  created_at: string;
}

declare module "../../db/schema" {
  interface Database {
    collections: CollectionTable;
    collection_cards: CollectionCardTable;
    collection_picks: CollectionPickTable;
    set_goals: SetGoalTable;
    allocation_dismissals: AllocationDismissalTable;
  }
}
