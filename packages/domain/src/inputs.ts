import { z } from "zod";
import {
  CARD_CONDITIONS,
  COURIERS,
  PROFILE_LINK_NETWORKS,
  WEEKDAYS,
  contactChannel,
  courierId,
  itemKind,
  meetupSpotType,
  promoFilter,
  setType,
  supportTopic,
  visibility,
  alertFrequency,
  ALERT_DISTANCES,
  normalizeAlertDistance,
  cardCondition,
  type ProfileLinkNetwork,
  type Weekday,
} from "./vocab";
import { phMobile } from "./phone";
import { currencyCode } from "./money";
import { interfaceLanguage } from "./languages";

const text = (min: number, max: number) => z.string().trim().min(min).max(max);
const optionalText = (max: number) => z.string().trim().max(max);

// ---------------------------------------------------------------------------------------
// Accounts and profile

export const USERNAME_RULE = "lowercase letters, digits and underscore only";
export const USERNAME_MAX_LENGTH = 24;
/** The longest display name a profile or a new account takes. */
export const DISPLAY_NAME_MAX_LENGTH = 60;
export const username = z
  .string()
  .trim()
  .min(3)
  .max(USERNAME_MAX_LENGTH)
  .regex(/^[a-z0-9_]+$/, USERNAME_RULE);

/** A Philippine Standard Geographic Code: 9 or 10 digits. */
export const psgc = z.string().regex(/^\d{9,10}$/, "invalid_psgc");
const regionCode = z.string().trim().max(12).nullable();

export function isKnownTimeZone(zone: string): boolean {
  try {
    new Intl.DateTimeFormat("en", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}
export const timeZone = z.string().max(64).refine(isKnownTimeZone, "unknown time zone");

// Each social network's own domains; a link elsewhere is refused so that a profile cannot
// send visitors to look-alike sites.
const NETWORK_DOMAINS: Record<Exclude<ProfileLinkNetwork, "discord">, string[]> = {
  facebook: ["facebook.com", "fb.com", "fb.me"],
  instagram: ["instagram.com", "instagr.am"],
  youtube: ["youtube.com", "youtu.be"],
  tiktok: ["tiktok.com"],
};
const DISCORD_INVITE_DOMAIN = "discord.gg";
const DISCORD_MAIN_DOMAIN = "discord.com";

function hostIsOrUnder(host: string, domain: string): boolean {
  return host === domain || host.endsWith(`.${domain}`);
}

/** Whether a profile link is a secure address on the network's own domains. */
export function isValidProfileLink(network: ProfileLinkNetwork, value: string): boolean {
  if (value.length > 300) return false;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  if (url.protocol !== "https:" || url.username || url.password) return false;
  const host = url.hostname.toLowerCase();
  if (network === "discord") {
    if (hostIsOrUnder(host, DISCORD_INVITE_DOMAIN)) return /^\/[A-Za-z0-9-]+\/?$/.test(url.pathname);
    return hostIsOrUnder(host, DISCORD_MAIN_DOMAIN) && /^\/invite\/[A-Za-z0-9-]+\/?$/.test(url.pathname);
  }
  return NETWORK_DOMAINS[network].some((d) => hostIsOrUnder(host, d));
}

const profileLinks = z
  .partialRecord(z.enum(PROFILE_LINK_NETWORKS), z.string().trim().max(300).nullable())
  .superRefine((links, ctx) => {
    for (const [network, value] of Object.entries(links)) {
      if (value && !isValidProfileLink(network as ProfileLinkNetwork, value)) {
        ctx.addIssue({ code: "custom", path: [network], message: "invalid_link" });
      }
    }
  });

export const contactMethod = z.strictObject({
  channel: contactChannel,
  value: text(1, 200),
  hidden: z.boolean().default(false),
});

export const profilePatch = z.strictObject({
  displayName: text(1, DISPLAY_NAME_MAX_LENGTH).optional(),
  bio: optionalText(500).nullable().optional(),
  links: profileLinks.optional(),
  language: interfaceLanguage.optional(),
  currency: currencyCode.optional(),
  timeZone: timeZone.optional(),
  regionCode: regionCode.optional(),
  provinceCode: regionCode.optional(),
  cityCode: regionCode.optional(),
  contactMethods: z.array(contactMethod).max(8).optional(),
  visibility: visibility.optional(),
});
export type ProfilePatch = z.infer<typeof profilePatch>;

export const address = z.strictObject({
  label: text(1, 40),
  recipient: text(1, 80),
  phone: phMobile,
  street: text(1, 200),
  unit: optionalText(100).nullable().optional(),
  barangay: optionalText(100).nullable().optional(),
  regionCode: psgc,
  provinceCode: psgc.nullable().optional(),
  cityCode: psgc,
  postalCode: z
    .string()
    .trim()
    .regex(/^\d{4}$/, "four digits"),
  landmark: optionalText(200).nullable().optional(),
  isDefault: z.boolean().default(false),
});
export type AddressInput = z.infer<typeof address>;

// ---------------------------------------------------------------------------------------
// Payment methods

const PAYPAL_LINK_HOST = "paypal.me";
const PAYPAL_LINK = /^(?:https?:\/\/)?(?:www\.)?paypal\.me\/([A-Za-z0-9]{1,30})\/?$/i;

/** Accepts an e-mail address or a PayPal.Me link and returns its stored form, or null. */
export function normalizePaypalAccount(input: string): string | null {
  const value = input.trim();
  const link = PAYPAL_LINK.exec(value);
  if (link) return `${PAYPAL_LINK_HOST}/${link[1]}`;
  return z.email().safeParse(value).success ? value.toLowerCase() : null;
}

const paymentCommon = {
  label: optionalText(40).nullable().optional(),
  accountName: text(1, 80),
  isDefault: z.boolean().default(false),
};
export const paymentMethod = z.discriminatedUnion("type", [
  z.strictObject({ type: z.literal("gcash"), account: phMobile, ...paymentCommon }),
  z.strictObject({ type: z.literal("maya"), account: phMobile, ...paymentCommon }),
  z.strictObject({
    type: z.literal("bank_transfer"),
    bankName: text(1, 60),
    account: z.string().transform((v, ctx) => {
      const digits = v.replace(/[\s-]/g, "");
      if (!/^\d{6,20}$/.test(digits)) {
        ctx.addIssue({ code: "custom", message: "account number of 6 to 20 digits" });
        return z.NEVER;
      }
      return digits;
    }),
    ...paymentCommon,
  }),
  z.strictObject({
    type: z.literal("paypal"),
    account: z.string().transform((v, ctx) => {
      const stored = normalizePaypalAccount(v);
      if (!stored) {
        ctx.addIssue({ code: "custom", message: "invalid_paypal" });
        return z.NEVER;
      }
      return stored;
    }),
    ...paymentCommon,
  }),
  z.strictObject({ type: z.literal("other"), account: text(1, 200), ...paymentCommon }),
]);
export type PaymentMethodInput = z.infer<typeof paymentMethod>;

// ---------------------------------------------------------------------------------------
// Meetup spots

/** Keeps chosen weekdays in week order without repeats. */
export function sortWeekdays(days: Iterable<string>): Weekday[] {
  const wanted = new Set(days);
  return WEEKDAYS.filter((d) => wanted.has(d));
}

export const ownMeetupSpot = z.strictObject({
  label: text(1, 40),
  place: text(1, 200),
  regionCode: psgc,
  provinceCode: psgc.nullable().optional(),
  cityCode: psgc,
  days: z.array(z.enum(WEEKDAYS)).max(7).default([]).transform(sortWeekdays),
  times: optionalText(80).nullable().optional(),
});
export type OwnMeetupSpotInput = z.infer<typeof ownMeetupSpot>;

export const publicMeetupSpot = z.strictObject({
  name: text(2, 120),
  type: meetupSpotType,
  operator: optionalText(80).nullable().optional(),
  regionCode: psgc,
  provinceCode: psgc.nullable().optional(),
  cityCode: psgc,
  lat: z.number().min(4).max(22),
  lng: z.number().min(116).max(128),
  lowPriority: z.boolean().default(false),
  active: z.boolean().default(true),
});

// ---------------------------------------------------------------------------------------
// Couriers

export const MAX_COURIERS = COURIERS.length + 2;
const courierEntry = z
  .strictObject({ id: courierId, name: optionalText(40).nullable().optional() })
  .superRefine((entry, ctx) => {
    if (entry.id === "other" && !entry.name)
      ctx.addIssue({ code: "custom", path: ["name"], message: "name required for other" });
    if (entry.id !== "other" && entry.name)
      ctx.addIssue({ code: "custom", path: ["name"], message: "only other carries a name" });
  })
  .transform((entry) => (entry.id === "other" ? { id: entry.id, name: entry.name as string } : { id: entry.id }));

export const courierList = z
  .array(courierEntry)
  .max(MAX_COURIERS)
  .superRefine((list, ctx) => {
    const seen = new Set<string>();
    list.forEach((entry, index) => {
      const key = entry.id === "other" ? `other:${("name" in entry ? entry.name : "").toLowerCase()}` : entry.id;
      if (seen.has(key)) ctx.addIssue({ code: "custom", path: [index], message: "duplicate courier" });
      seen.add(key);
    });
  });

// ---------------------------------------------------------------------------------------
// Paging

export const DEFAULT_PAGE_LIMIT = 30;
export const paging = z.object({
  cursor: z.string().max(200).optional(),
  limit: z.coerce.number().int().min(1).max(100).default(DEFAULT_PAGE_LIMIT),
});

// ---------------------------------------------------------------------------------------
// Contact form

/** Control characters and line breaks become spaces, and runs of blanks collapse. */
export function cleanContactName(value: string): string {
  return value
    .replace(/[\u0000-\u001f\u007f]/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}
/** Carriage returns become line feeds, other controls go, and long blank runs shrink to three breaks. */
export function cleanContactMessage(value: string): string {
  return value
    .replace(/\r\n?/g, "\n")
    .replace(/[\u0000-\u0009\u000b-\u001f\u007f]/g, "")
    .replace(/\n{4,}/g, "\n\n\n")
    .trim();
}
export const contactForm = z.strictObject({
  name: z.string().transform(cleanContactName).pipe(z.string().min(1).max(100)),
  email: z.string().trim().max(254).pipe(z.email()),
  topic: supportTopic,
  message: z.string().transform(cleanContactMessage).pipe(z.string().min(10).max(5000)),
  language: interfaceLanguage,
});

// ---------------------------------------------------------------------------------------
// Catalogue filter

const isoDay = z.string().regex(/^\d{4}-\d{2}-\d{2}$/, "expected YYYY-MM-DD");
const filterLists = {
  dexIds: z.array(z.number().int().min(1).max(5000)).max(500),
  setIds: z.array(z.string().min(1).max(64)).max(500),
  seriesIds: z.array(z.string().min(1).max(64)).max(500),
  rarities: z.array(z.string().min(1).max(80)).max(500),
  illustrators: z.array(z.string().min(1).max(120)).max(500),
  types: z.array(z.string().min(1).max(40)).max(500),
  productTypes: z.array(z.string().min(1).max(40)).max(50),
  setTypes: z.array(setType).max(4),
  promoStamps: z.array(z.string().min(1).max(80)).max(500),
};
const partialLists = Object.fromEntries(Object.entries(filterLists).map(([k, v]) => [k, v.optional()])) as {
  [K in keyof typeof filterLists]: z.ZodOptional<(typeof filterLists)[K]>;
};

export const catalogFilter = z.strictObject({
  kind: itemKind.optional(),
  nameContains: z.string().trim().max(100).optional(),
  ...partialLists,
  releasedAfter: isoDay.optional(),
  releasedBefore: isoDay.optional(),
  promo: promoFilter.optional(),
  not: z.strictObject(partialLists).optional(),
});
export type CatalogFilter = z.infer<typeof catalogFilter>;

// ---------------------------------------------------------------------------------------
// Binder page plan

export const BINDER_SORT_KEYS = ["dex", "name", "release", "set", "number", "rarity", "printing", "price"] as const;
export const binderSortKey = z.enum(BINDER_SORT_KEYS);
const sortEntry = z.strictObject({ key: binderSortKey, dir: z.enum(["asc", "desc"]).default("asc") });
export const binderSort = z
  .array(sortEntry)
  .max(8)
  .refine((list) => new Set(list.map((s) => s.key)).size === list.length, "each sort key at most once");
export const BINDER_SORT_PRESETS = {
  release: [{ key: "release", dir: "asc" }],
  dex_release: [
    { key: "dex", dir: "asc" },
    { key: "release", dir: "asc" },
  ],
  name: [{ key: "name", dir: "asc" }],
} as const;
export const binderSectionStart = z.union([
  z.strictObject({ kind: z.enum(["continue", "next_page", "next_spread"]) }),
  z.strictObject({
    kind: z.literal("page"),
    page: z.number().int().min(1).max(500),
    fixed: z.boolean().default(false),
  }),
]);
export const binderPagePlan = z.strictObject({
  sections: z
    .array(z.strictObject({ name: text(1, 60), filter: catalogFilter, start: binderSectionStart, sort: binderSort }))
    .max(24),
});

// ---------------------------------------------------------------------------------------
// Alerts

export const alertMaxPrice = z.discriminatedUnion("kind", [
  z.strictObject({ kind: z.literal("any") }),
  z.strictObject({ kind: z.literal("php"), amount: z.number().gt(0).max(10_000_000) }),
  z.strictObject({ kind: z.literal("percent"), percent: z.number().min(1).max(1000) }),
]);
export const alertDistance = z.string().transform((v, ctx) => {
  const d = normalizeAlertDistance(v);
  if (!d) {
    ctx.addIssue({ code: "custom", message: `one of ${ALERT_DISTANCES.join(", ")}` });
    return z.NEVER;
  }
  return d;
});
export const alertSettings = z.strictObject({
  frequency: alertFrequency.default("immediate"),
  distance: alertDistance.default("km_25"),
  maxPrice: alertMaxPrice.default({ kind: "any" }),
  minStars: z.number().int().min(1).max(5).nullable().default(null),
  minCondition: cardCondition.nullable().default(null),
});
export type AlertSettings = z.infer<typeof alertSettings>;
export const CONDITION_ORDER = CARD_CONDITIONS;
