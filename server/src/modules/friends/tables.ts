// The tables of friends, profile codes, shared links and challenges, added to the database's
// table types here so that their families keep them in one place.

export interface FriendLinkTable {
  pair_key: string;
  low_id: string;
  high_id: string;
  low_asked: number;
  high_asked: number;
  /** `pending` until both sides asked (or one accepted), then `friends`. */
  status: string;
  created_at: string;
  accepted_at: string | null;
}

export interface ProfileCodeTable {
  code: string;
  user_id: string;
  created_at: string;
}

export interface ShareTable {
  id: string;
  user_id: string;
  token: string;
  target_type: string;
  target_id: string | null;
  label: string | null;
  opens: number;
  last_opened_at: string | null;
  revoked_at: string | null;
  created_at: string;
}

export interface ChallengeTable {
  id: string;
  owner_id: string;
  title: string;
  source_type: string;
  source_id: string;
  source_name: string;
  item_ids: string;
  ends_at: string | null;
  created_at: string;
}

export interface ChallengeMemberTable {
  challenge_id: string;
  user_id: string;
  status: string;
  created_at: string;
  responded_at: string | null;
}

declare module "../../db/schema" {
  interface Database {
    friend_links: FriendLinkTable;
    profile_codes: ProfileCodeTable;
    shares: ShareTable;
    challenges: ChallengeTable;
    challenge_members: ChallengeMemberTable;
  }
}
