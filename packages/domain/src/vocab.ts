import { z } from "zod";

// Every fixed vocabulary the client and the server exchange on the wire. The arrays keep
// the documented order, because pickers and comparisons (best condition first) rely on it.

export const ITEM_KINDS = ["card", "sealed"] as const;
export const PRINTING_STAMPS = ["first-edition", "shadowless", "unlimited"] as const;
export const CARD_CONDITIONS = ["NM", "LP", "MP", "HP", "DMG"] as const;
export type CardCondition = (typeof CARD_CONDITIONS)[number];
/** Value of each condition in percent of a near-mint copy. */
export const CONDITION_VALUE_PERCENT: Record<CardCondition, number> = { NM: 100, LP: 85, MP: 70, HP: 50, DMG: 30 };
export const SEALED_CONDITIONS = ["mint", "damaged_box", "no_shrink", "opened"] as const;
export const SEALED_STATES = ["sealed", "opened"] as const;
export const GRADING_COMPANIES = ["PSA", "BGS", "CGC", "SGC", "ACE", "TAG", "other"] as const;
export const GRADING_SUBGRADES = ["centering", "corners", "edges", "surface"] as const;
export const GRADING_SUBMISSION_STATUSES = ["sent", "received", "grading", "shipped_back"] as const;
export const GRADING_REFUSAL_REASONS = ["altered", "authenticity", "below_minimum", "other"] as const;
export const ACQUISITION_KINDS = ["purchase", "pull", "trade", "gift", "unknown"] as const;
export const SEALED_PRODUCT_TYPES = [
  "booster_box",
  "booster_pack",
  "etb",
  "bundle",
  "tin",
  "blister",
  "collection_box",
  "deck",
  "other",
] as const;
export const SET_TYPES = ["main", "promo", "special", "kit"] as const;
export const PROMO_FILTERS = ["only", "exclude"] as const;
export const RELEASE_STATUSES = ["draft", "upcoming", "released"] as const;
export const RELEASE_KINDS = ["expansion", "special"] as const;
export const RELEASE_PRODUCT_TYPES = ["pack", "etb", "box", "bundle", "tin", "display", "other"] as const;
export const SHARE_TARGETS = ["binder", "set", "collection", "profile", "offers", "opening"] as const;
export const VISIBILITIES = ["private", "friends", "public"] as const;
export const EDITIONS = ["ph", "global"] as const;
export type Edition = (typeof EDITIONS)[number];

// Trading.
export const POST_KINDS = ["wts", "wtb", "wtt"] as const;
export const DELIVERIES = ["meetup", "shipping", "both"] as const;
export const DEAL_DELIVERY_MODES = ["shipping", "meetup"] as const;
export const SHIPPING_PAYERS = ["buyer", "seller", "split"] as const;
export const PAYMENT_METHOD_TYPES = ["gcash", "maya", "bank_transfer", "cash_meetup", "paypal", "other"] as const;
/** A stored payment method can be anything but cash at a meetup. */
export const STORED_PAYMENT_METHOD_TYPES = ["gcash", "maya", "bank_transfer", "paypal", "other"] as const;
export const SALE_FORMATS = ["fixed", "mine", "dsb", "auction"] as const;
export const CLAIM_TIERS = ["dibs", "steal", "buyout"] as const;
export const TRADE_REPORT_REASONS = [
  "deal_outside_quorvel",
  "scam",
  "fake",
  "spam",
  "offensive",
  "wrong_item",
  "other",
] as const;
export const DISPUTE_REASONS = [
  "not_received",
  "not_as_described",
  "payment_issue",
  "no_show",
  "scam",
  "other",
] as const;
export const CONTENT_REPORT_REASONS = [
  "spam",
  "scam",
  "misleading_listing",
  "harassment",
  "inappropriate",
  "off_platform_payment",
  "other",
] as const;
export const CONTACT_CHANNELS = [
  "messenger",
  "facebook",
  "email",
  "phone",
  "whatsapp",
  "viber",
  "telegram",
  "discord",
] as const;
export const POSITIVE_RATING_TAGS = [
  "fast_shipping",
  "as_described",
  "well_packaged",
  "friendly",
  "reliable_meetup",
] as const;
export const NEGATIVE_RATING_TAGS = ["slow", "not_as_described", "poor_packaging", "no_show"] as const;
export type RatingTag = (typeof POSITIVE_RATING_TAGS)[number] | (typeof NEGATIVE_RATING_TAGS)[number];
export const LINE_REMOVAL_REASONS = ["unavailable", "keeping", "other"] as const;
export const BLOCKED_LINK_CATEGORIES = ["adult", "gambling", "malware", "phishing", "shortener", "other"] as const;
export const OFFER_POST_LANGUAGES = ["en", "taglish", "fil"] as const;

/** The rating tags offered for a deal, which depend on how the goods changed hands. */
export function ratingTagsFor(delivery: string | null | undefined): { positive: RatingTag[]; negative: RatingTag[] } {
  if (delivery === "shipping") {
    return {
      positive: POSITIVE_RATING_TAGS.filter((t) => t !== "reliable_meetup"),
      negative: NEGATIVE_RATING_TAGS.filter((t) => t !== "no_show"),
    };
  }
  if (delivery === "meetup") {
    return {
      positive: ["as_described", "friendly", "reliable_meetup"],
      negative: ["slow", "not_as_described", "no_show"],
    };
  }
  return { positive: [...POSITIVE_RATING_TAGS], negative: [...NEGATIVE_RATING_TAGS] };
}

export const COURIERS = [
  { id: "jnt", name: "J&T Express" },
  { id: "lbc", name: "LBC Express" },
  { id: "ninjavan", name: "Ninja Van" },
  { id: "flash", name: "Flash Express" },
  { id: "2go", name: "2GO Express" },
  { id: "jrs", name: "JRS Express" },
  { id: "entrego", name: "Entrego" },
  { id: "xde", name: "XDE Logistics" },
  { id: "phlpost", name: "PhilPost" },
  { id: "spx", name: "Shopee Express" },
  { id: "gogo", name: "GoGo Xpress" },
  { id: "lalamove", name: "Lalamove" },
  { id: "grab_express", name: "Grab Express" },
  { id: "angkas_padala", name: "Angkas Padala" },
  { id: "transportify", name: "Transportify" },
  { id: "borzo", name: "Mr. Speedy / Borzo" },
  { id: "air21", name: "Air21 / AP Cargo" },
  { id: "other", name: "Other" },
] as const;
export const COURIER_IDS = COURIERS.map((c) => c.id) as unknown as readonly [
  (typeof COURIERS)[number]["id"],
  ...(typeof COURIERS)[number]["id"][],
];

// Local shops and events.
export const SHOP_SERVICES = ["singles", "sealed", "grading", "play_area", "buylist"] as const;
export const SHOP_LINK_NETWORKS = [
  "facebook",
  "instagram",
  "tiktok",
  "shopee",
  "lazada",
  "website",
  "youtube",
  "discord",
] as const;
export const PROFILE_LINK_NETWORKS = ["facebook", "instagram", "tiktok", "youtube", "discord"] as const;
export type ProfileLinkNetwork = (typeof PROFILE_LINK_NETWORKS)[number];
export const MEETUP_SPOT_TYPES = ["mall", "station", "terminal", "shop", "other"] as const;
export const EVENT_KINDS = ["league", "prerelease", "tournament", "meetup", "tradenight", "release"] as const;
export const ATTENDANCES = ["going", "interested"] as const;
export const WEEKDAYS = ["mon", "tue", "wed", "thu", "fri", "sat", "sun"] as const;
export type Weekday = (typeof WEEKDAYS)[number];
export const SHOP_STOCK_MODES = ["reserve", "buy", "both"] as const;
export const BUYLIST_PRICE_MODES = ["fixed", "percent"] as const;
export const BUYLIST_PAYOUTS = ["cash", "credit"] as const;
export const BUYLIST_HANDOVERS = ["store", "ship"] as const;
export const SUPPORT_TOPICS = ["support", "account", "trading", "feedback", "business", "other"] as const;

// Alerts.
export const ALERT_FREQUENCIES = ["immediate", "daily"] as const;
export const ALERT_DISTANCES = ["shipping_only", "km_5", "km_10", "km_25", "any"] as const;
export type AlertDistance = (typeof ALERT_DISTANCES)[number];
const LEGACY_ALERT_DISTANCES: Record<string, AlertDistance> = { city: "km_25", province: "any", region: "any" };
/** Reads a stored or received distance, mapping the older area words to today's radii. */
export function normalizeAlertDistance(value: string): AlertDistance | null {
  if ((ALERT_DISTANCES as readonly string[]).includes(value)) return value as AlertDistance;
  return LEGACY_ALERT_DISTANCES[value] ?? null;
}

// Milestones and badges.
export const MILESTONES = [
  { id: "first_master_set", threshold: 1, hue: 85 },
  { id: "cards_100", threshold: 100, hue: 200 },
  { id: "cards_1000", threshold: 1000, hue: 250 },
  { id: "cards_10000", threshold: 10000, hue: 300 },
  { id: "deals_10", threshold: 10, hue: 150 },
  { id: "deals_50", threshold: 50, hue: 165 },
  { id: "deals_100", threshold: 100, hue: 180 },
  { id: "first_trade", threshold: 1, hue: 30 },
  { id: "events_5", threshold: 5, hue: 0 },
  { id: "one_year", threshold: 365, hue: 330 },
] as const;

/** The badges shown next to a trader's name: `trusted` first, then only the best deal badge. */
export function traderBadges(badges: readonly string[]): string[] {
  const shown: string[] = [];
  if (badges.includes("trusted")) shown.push("trusted");
  const best = ["deals_50", "deals_10", "first_deal"].find((b) => badges.includes(b));
  if (best) shown.push(best);
  return shown;
}

// Condition guide: for each defect, the worst acceptable level (0 none … 4 any) and its word.
export const CONDITION_DEFECTS = [
  "edge_whitening",
  "corner_whitening",
  "scratches",
  "scuffs",
  "dents",
  "creases",
  "bends",
  "water",
  "ink",
  "tears",
] as const;
type GuideRow = Record<CardCondition, readonly [number, string]>;
const none = [0, "none"] as const;
export const CONDITION_GUIDE: Record<(typeof CONDITION_DEFECTS)[number], GuideRow> = {
  edge_whitening: { NM: [1, "few_specks"], LP: [1, "light"], MP: [2, "moderate"], HP: [3, "heavy"], DMG: [4, "any"] },
  corner_whitening: {
    NM: none,
    LP: [1, "light_1_2_corners"],
    MP: [2, "all_corners"],
    HP: [3, "rounded_frayed"],
    DMG: [4, "any"],
  },
  scratches: {
    NM: [0, "none_normal_light"],
    LP: [1, "few_light"],
    MP: [2, "several"],
    HP: [3, "many"],
    DMG: [4, "any"],
  },
  scuffs: { NM: none, LP: [1, "minor"], MP: [2, "yes"], HP: [3, "heavy"], DMG: [4, "any"] },
  dents: { NM: none, LP: none, MP: [1, "one_small"], HP: [3, "yes"], DMG: [4, "any"] },
  creases: { NM: none, LP: none, MP: none, HP: [2, "soft_crease"], DMG: [4, "hard_crease"] },
  bends: { NM: none, LP: none, MP: none, HP: [2, "slight_bend"], DMG: [4, "strong_bend"] },
  water: { NM: none, LP: none, MP: none, HP: none, DMG: [4, "yes"] },
  ink: { NM: none, LP: none, MP: none, HP: none, DMG: [4, "yes"] },
  tears: { NM: none, LP: none, MP: none, HP: none, DMG: [4, "yes"] },
};

// Roles.
export const ROLES = ["user", "moderator", "admin", "owner"] as const;
export type Role = (typeof ROLES)[number];

// zod schemas of the vocabularies, for forms and server handlers alike.
export const itemKind = z.enum(ITEM_KINDS);
export type ItemKind = z.infer<typeof itemKind>;
export const cardCondition = z.enum(CARD_CONDITIONS);
export const sealedCondition = z.enum(SEALED_CONDITIONS);
export const gradingCompany = z.enum(GRADING_COMPANIES);
export const acquisitionKind = z.enum(ACQUISITION_KINDS);
export const sealedProductType = z.enum(SEALED_PRODUCT_TYPES);
export const setType = z.enum(SET_TYPES);
export const promoFilter = z.enum(PROMO_FILTERS);
export const visibility = z.enum(VISIBILITIES);
export const edition = z.enum(EDITIONS);
export const weekday = z.enum(WEEKDAYS);
export const contactChannel = z.enum(CONTACT_CHANNELS);
export const alertFrequency = z.enum(ALERT_FREQUENCIES);
export const courierId = z.enum(COURIER_IDS);
export const meetupSpotType = z.enum(MEETUP_SPOT_TYPES);
export const supportTopic = z.enum(SUPPORT_TOPICS);
export const saleFormat = z.enum(SALE_FORMATS);
export const delivery = z.enum(DELIVERIES);
export const shippingPayer = z.enum(SHIPPING_PAYERS);
export const paymentMethodType = z.enum(PAYMENT_METHOD_TYPES);
export const eventKind = z.enum(EVENT_KINDS);
export const shopStockMode = z.enum(SHOP_STOCK_MODES);
export const contentReportReason = z.enum(CONTENT_REPORT_REASONS);
