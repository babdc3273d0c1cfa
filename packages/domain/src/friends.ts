import { z } from "zod";
import { SHARE_TARGETS } from "./vocab";

// Friends, public profiles, profile codes, shared links and collecting challenges.

/** Why someone is suggested as a friend. */
export const SUGGESTION_REASONS = ["wishlist", "owned_copy", "friend_owned", "trade"] as const;
export type SuggestionReason = (typeof SUGGESTION_REASONS)[number];
/** How far from the viewer a suggestion may live, by the places of their profiles. */
export const NEAR_LEVELS = ["city", "province", "region"] as const;
export type NearLevel = (typeof NEAR_LEVELS)[number];

export const FRIEND_LIMITS = {
  friendsPerUser: 1000,
  /** Requests a user may have waiting for an answer at once. */
  pendingRequests: 100,
  suggestions: 30,
} as const;

/** A username as typed: a leading `@` and capitals are forgiven. */
export const usernameRef = z
  .string()
  .trim()
  .min(1)
  .max(40)
  .transform((v) => v.replace(/^@/, "").toLowerCase());

export const friendRequestBody = z.strictObject({ username: usernameRef });
export const usernameParams = z.object({ username: z.string().min(1).max(40) });

export const userSuggestQuery = z.object({
  q: z.string().trim().min(1).max(40).optional(),
  reason: z.enum(SUGGESTION_REASONS).optional(),
  sort: z.enum(["near"]).optional(),
  near: z.enum(NEAR_LEVELS).optional(),
});
export type UserSuggestQuery = z.infer<typeof userSuggestQuery>;

// ---------------------------------------------------------------------------------------
// Profile codes and shared links

/** Profile codes are short enough to read out: eight letters and digits that are never confused. */
export const PROFILE_CODE_ALPHABET = "abcdefghjkmnpqrstuvwxyz23456789";
export const PROFILE_CODE_LENGTH = 8;
export const profileCode = z
  .string()
  .trim()
  .toLowerCase()
  .regex(new RegExp(`^[${PROFILE_CODE_ALPHABET}]{${PROFILE_CODE_LENGTH}}$`), "an eight-character profile code");

/** The targets a link can share today; the other share targets answer `not_shareable`. */
export const SHAREABLE_TARGETS = [
  "binder",
  "set",
  "profile",
] as const satisfies readonly (typeof SHARE_TARGETS)[number][];
export const SHARE_LIMITS = { sharesPerUser: 200, labelMax: 60 } as const;
export const shareToken = z.string().regex(/^[A-Za-z0-9_-]{16,64}$/, "a share token");

export const shareInput = z.strictObject({
  targetType: z.enum(SHARE_TARGETS),
  /** The binder or set id; the own profile needs none. */
  targetId: z.string().min(1).max(80).optional(),
  label: z.string().trim().max(SHARE_LIMITS.labelMax).optional(),
});
export const sharePatch = z.strictObject({
  label: z.string().trim().max(SHARE_LIMITS.labelMax).nullable().optional(),
  revoked: z.literal(true).optional(),
});

// ---------------------------------------------------------------------------------------
// Challenges

export const CHALLENGE_SOURCES = ["set", "wishlist"] as const;
export const CHALLENGE_LIMITS = {
  titleMax: 60,
  membersPerChallenge: 10,
  activePerUser: 20,
  itemsPerChallenge: 1000,
  maxDays: 365,
} as const;

export const challengeInput = z.strictObject({
  title: z.string().trim().min(1).max(CHALLENGE_LIMITS.titleMax),
  source: z.strictObject({ type: z.enum(CHALLENGE_SOURCES), id: z.string().min(1).max(80) }),
  /** Whole days from now until the challenge ends; none runs until it is deleted. */
  days: z.number().int().min(1).max(CHALLENGE_LIMITS.maxDays).optional(),
  invite: z
    .array(usernameRef)
    .max(CHALLENGE_LIMITS.membersPerChallenge - 1)
    .default([]),
});
export type ChallengeInput = z.infer<typeof challengeInput>;
export const challengeInviteBody = z.strictObject({
  usernames: z
    .array(usernameRef)
    .min(1)
    .max(CHALLENGE_LIMITS.membersPerChallenge - 1),
});
export const challengeRespondBody = z.strictObject({ accept: z.boolean() });
