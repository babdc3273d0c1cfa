import { z } from "zod";
import { VISIBILITIES } from "../vocab";
import { SUGGESTION_REASONS } from "../friends";
import { catalogItem } from "./catalog";
import { isoDateTime, itemList } from "./common";

// Friends (/v1/friends), public users (/v1/users), profile codes, shared links and challenges.

/** Who the viewer is to a user: what decides which of that user's things the viewer sees. */
export const RELATIONS = ["self", "friend", "requested", "incoming", "none"] as const;
export type Relation = (typeof RELATIONS)[number];

export const userCard = z.object({
  username: z.string(),
  displayName: z.string(),
  /** The place the user shows on their profile, as names; null when it is not shown to the viewer. */
  place: z.string().nullable(),
});
export type UserCard = z.infer<typeof userCard>;

export const friendRecord = userCard.extend({ since: isoDateTime });
export const friendList = itemList(friendRecord);
export type FriendRecord = z.infer<typeof friendRecord>;

export const friendRequestRecord = userCard.extend({
  direction: z.enum(["incoming", "outgoing"]),
  createdAt: isoDateTime,
});
export const friendRequestList = itemList(friendRequestRecord);
export type FriendRequestRecord = z.infer<typeof friendRequestRecord>;
export const friendshipAnswer = z.object({ relation: z.enum(RELATIONS) });

export const userSuggestion = userCard.extend({
  reasons: z.array(z.enum(SUGGESTION_REASONS)),
  /** How much the reasons weigh: cards wished or owned, friends in common, deals completed. */
  count: z.number().int(),
  /** 0 same city, 1 same province, 2 same region, 3 elsewhere or unknown. */
  distance: z.number().int(),
  relation: z.enum(RELATIONS),
});
export const userSuggestionList = itemList(userSuggestion);
export type UserSuggestion = z.infer<typeof userSuggestion>;

export const publicBinder = z.object({
  id: z.string(),
  name: z.string(),
  visibility: z.enum(VISIBILITIES),
  cardCount: z.number().int(),
  openForTrade: z.boolean(),
});
export const publicWishlist = z.object({
  id: z.string(),
  name: z.string(),
  visibility: z.enum(VISIBILITIES),
  itemCount: z.number().int(),
});

export const publicProfile = z.object({
  username: z.string(),
  displayName: z.string(),
  relation: z.enum(RELATIONS),
  visibility: z.enum(VISIBILITIES),
  /** False when the profile is closed to the viewer: only the name and the relation are given. */
  visible: z.boolean(),
  bio: z.string().nullable(),
  place: z.string().nullable(),
  memberSince: isoDateTime.nullable(),
  friendCount: z.number().int().nullable(),
  copyCount: z.number().int().nullable(),
  tradeCardCount: z.number().int().nullable(),
  /** Completed deals; the star ratings come from the ratings family. */
  completedDeals: z.number().int().nullable(),
  binders: z.array(publicBinder),
  wishlists: z.array(publicWishlist),
  blocked: z.boolean(),
});
export type PublicProfile = z.infer<typeof publicProfile>;

/** A copy as others may see it: what it is and its state, never what it cost or where it is kept. */
export const publicCard = z.object({
  item: catalogItem,
  variant: z.string(),
  language: z.string(),
  condition: z.string(),
  grader: z.string().nullable(),
  grade: z.number().nullable(),
  quantity: z.number().int(),
});
export type PublicCard = z.infer<typeof publicCard>;
export const tradeCardList = itemList(publicCard);
export const userLookup = z.object({ user: userCard.extend({ relation: z.enum(RELATIONS) }) });

export const profileCodeAnswer = z.object({ code: z.string(), url: z.string() });
export const profileCodeLookup = z.object({
  username: z.string(),
  displayName: z.string(),
  relation: z.enum(RELATIONS),
});

// ---------------------------------------------------------------------------------------
// Shared links

export const shareRecord = z.object({
  id: z.string(),
  token: z.string(),
  url: z.string(),
  targetType: z.string(),
  targetId: z.string().nullable(),
  /** The binder's or set's name, or the profile's display name. */
  title: z.string(),
  label: z.string().nullable(),
  opens: z.number().int(),
  lastOpenedAt: isoDateTime.nullable(),
  revokedAt: isoDateTime.nullable(),
  createdAt: isoDateTime,
});
export type ShareRecord = z.infer<typeof shareRecord>;
export const shareList = itemList(shareRecord);

/** What a shared link shows: the owner's public face and the shared thing's cards. */
export const sharedView = z.object({
  targetType: z.string(),
  title: z.string(),
  owner: z.object({ username: z.string(), displayName: z.string() }),
  cards: z.array(publicCard),
  /** For a shared set: the set's size, so that progress reads "have / of". */
  total: z.number().int().nullable(),
  createdAt: isoDateTime,
});
export type SharedView = z.infer<typeof sharedView>;
export const shareOpened = z.object({ opened: z.literal(true) });

// ---------------------------------------------------------------------------------------
// Challenges

export const CHALLENGE_MEMBER_STATES = ["owner", "joined", "invited", "declined"] as const;
export const challengeMember = userCard.extend({
  status: z.enum(CHALLENGE_MEMBER_STATES),
  owned: z.number().int(),
});
export const challengeSummary = z.object({
  id: z.string(),
  title: z.string(),
  source: z.object({ type: z.string(), id: z.string(), name: z.string() }),
  total: z.number().int(),
  endsAt: isoDateTime.nullable(),
  ended: z.boolean(),
  myStatus: z.enum(CHALLENGE_MEMBER_STATES),
  members: z.array(challengeMember),
  createdAt: isoDateTime,
});
export type ChallengeSummary = z.infer<typeof challengeSummary>;
export const challengeList = itemList(challengeSummary);
export const challengeDetail = challengeSummary.extend({
  /** The target cards with who of the members owns each, by username. */
  items: z.array(z.object({ item: catalogItem, ownedBy: z.array(z.string()) })),
});
export type ChallengeDetail = z.infer<typeof challengeDetail>;
export const challengeSources = z.object({
  sets: z.array(z.object({ id: z.string(), name: z.string(), cardCount: z.number().int() })),
  wishlists: z.array(z.object({ id: z.string(), name: z.string(), itemCount: z.number().int() })),
});
export const challengeFriends = itemList(userCard.extend({ status: z.enum(CHALLENGE_MEMBER_STATES).nullable() }));
export const challengeDeleted = z.object({ deleted: z.literal(true) });
