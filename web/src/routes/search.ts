// Search rules of the routes. A value that breaks a rule is dropped rather than followed, so a
// bad link still opens its screen and never sends the user somewhere unexpected.
import { z } from "zod";
import { isSafeRedirect } from "@/lib/paths";
import { asText } from "@/lib/search-text";
import { SEARCH_TEXT_MAX_LENGTH } from "@/lib/limits";

const opt = <T extends z.ZodType>(schema: T) => schema.optional().catch(undefined);
const text = (max = 200) => opt(z.preprocess(asText, z.string().max(max)));
const int = (min: number, max: number) => opt(z.coerce.number().int().min(min).max(max));

export const redirectParam = opt(z.string().refine(isSafeRedirect, "redirect must start with /"));

export const searchRules = {
  signIn: z.object({ redirect: redirectParam, error: text(80) }),
  signUp: z.object({ redirect: redirectParam, ref: text(32) }),
  resetPassword: z.object({ token: text(500), error: text(80) }),
  devLogin: z.object({
    email: text(254),
    role: text(20),
    facebook: text(20),
    edition: opt(z.enum(["ph", "global"])),
    to: redirectParam,
  }),
  extras: z.object({ kind: opt(z.enum(["wts", "wtb", "wtt"])), wishlistId: text(64) }),
  binder: z.object({ page: int(1, 500), view: opt(z.enum(["spread", "page"])) }),
  set: z.object({
    collect: text(40),
    view: opt(z.enum(["stacked", "variants"])),
    sort: text(40),
    edition: text(40),
    tab: opt(z.enum(["cards", "sealed", "missing"])),
  }),
  item: z.object({ zoom: text(10), from: text(300) }),
  phMarket: z.object({ set: text(64), lang: opt(z.enum(["en", "ja"])), min: int(3, 50) }),
  myCards: z.object({
    q: text(SEARCH_TEXT_MAX_LENGTH),
    set: text(64),
    rarity: text(64),
    variant: text(40),
    condition: text(10),
    lang: text(10),
    graded: text(10),
    grader: text(10),
    gmin: int(1, 10),
    gmax: int(1, 10),
    auth: text(10),
    at: text(64),
    collection: text(64),
    binder: text(64),
    acq: text(20),
    trade: text(10),
    pack: text(64),
    sort: text(40),
    view: text(20),
  }),
  collection: z.object({
    tab: z.enum(["all", "owned", "missing", "unassigned", "overlaps", "copies"]).catch("all").default("all"),
    view: text(20),
    q: text(SEARCH_TEXT_MAX_LENGTH),
    sort: text(40),
  }),
  wishlist: z.object({
    layout: opt(z.enum(["grid", "list"])),
    tab: opt(z.enum(["matches"])),
    alerts: opt(z.union([z.literal(1), z.literal("1")])),
  }),
  portfolio: z.object({
    tab: opt(z.enum(["history", "openings", "submissions"])),
    view: opt(z.enum(["stats"])),
    new: text(64),
    copy: text(64),
    set: text(64),
  }),
  scan: z.object({ binderId: text(64) }),
  offer: z.object({ fb: text(10) }),
  facebookPost: z.object({ offerId: text(64), language: opt(z.enum(["en", "taglish", "fil"])) }),
  tabbed: z.object({ tab: z.string().max(40).catch("active").default("active") }),
  friends: z.object({
    reason: opt(z.enum(["wishlist", "owned_copy", "friend_owned", "trade"])),
    sort: opt(z.enum(["near"])),
    near: opt(z.enum(["city", "province", "region"])),
  }),
  shop: z.object({ tab: opt(z.enum(["about", "events", "stock", "buying", "reservations"])) }),
  month: z.object({ month: opt(z.string().regex(/^\d{4}-(0[1-9]|1[0-2])$/)) }),
  newEvent: z.object({ shopId: text(64) }),
  settings: z.object({ delete: opt(z.enum(["reauth"])), support: opt(z.enum(["thanks"])) }),
  claim: z.object({ code: text(64) }),
  admin: z.object({ tab: text(40) }),
};
