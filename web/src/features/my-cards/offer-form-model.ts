// The model of the offer and bundle form: what the inputs hold, how they become the request
// body, and which field each refusal belongs to. The rules themselves are the shared domain
// module's offer schema, so the form refuses exactly what the server would.
import { offerInput, singleOfferInput, type OfferInput, type OfferKind } from "@quorvel/domain";
import { ApiError } from "@/lib/api/client";
import { emptySaleDraft, saleBodyOf, saleDraftOf, saleIssueText, type SaleDraft } from "@/features/board";
import { m } from "@/paraglide/messages.js";

// The offer rules the server applies, mirrored so that the form stops the user first.
export const OFFER_TITLE_MAX_LENGTH = 80;
export const OFFER_DESCRIPTION_MAX_LENGTH = 1000;
export const MEETUP_SPOTS_MAX_LENGTH = 300;
export { OFFER_LINE_QUANTITY_MAX, OFFER_LINES_MAX } from "./offer-limits";

export type OfferDraft = {
  title: string;
  amount: string;
  currency: string;
  delivery: string;
  shippingPaidBy: string;
  paymentTags: string[];
  regionCode: string;
  provinceCode: string;
  cityCode: string;
  meetupSpots: string;
  description: string;
  sale: SaleDraft;
};
export type DraftLine = { copyId: string; quantity: number };

export const emptyDraft = (currency: string, title = ""): OfferDraft => ({
  title,
  amount: "",
  currency,
  delivery: "both",
  shippingPaidBy: "buyer",
  paymentTags: [],
  regionCode: "",
  provinceCode: "",
  cityCode: "",
  meetupSpots: "",
  description: "",
  sale: emptySaleDraft(),
});

/** The draft of a stored offer, for editing it. */
export function draftOf(offer: {
  title: string;
  amount: number;
  currency: string;
  delivery: string;
  shippingPaidBy: string | null;
  paymentTags: string[];
  regionCode: string | null;
  provinceCode: string | null;
  cityCode: string | null;
  meetupSpots: string | null;
  description: string | null;
  sale?: Parameters<typeof saleDraftOf>[0];
}): OfferDraft {
  return {
    title: offer.title,
    amount: String(offer.amount),
    currency: offer.currency,
    delivery: offer.delivery,
    shippingPaidBy: offer.shippingPaidBy ?? "buyer",
    paymentTags: [...offer.paymentTags],
    regionCode: offer.regionCode ?? "",
    provinceCode: offer.provinceCode ?? "",
    cityCode: offer.cityCode ?? "",
    meetupSpots: offer.meetupSpots ?? "",
    description: offer.description ?? "",
    sale: offer.sale ? saleDraftOf(offer.sale) : emptySaleDraft(),
  };
}

/** The form draft of a saved bundle draft: what it kept, over the form's defaults. */
export function draftFromSaved(saved: Record<string, unknown>, defaults: OfferDraft): OfferDraft {
  const text = (v: unknown) => (typeof v === "string" ? v : undefined);
  const known: Partial<OfferDraft> = {
    title: text(saved.title),
    amount: typeof saved.amount === "number" ? String(saved.amount) : undefined,
    currency: text(saved.currency),
    delivery: text(saved.delivery),
    shippingPaidBy: text(saved.shippingPaidBy),
    paymentTags: Array.isArray(saved.paymentTags) ? saved.paymentTags.filter((t) => typeof t === "string") : undefined,
    regionCode: text(saved.regionCode),
    provinceCode: text(saved.provinceCode),
    cityCode: text(saved.cityCode),
    meetupSpots: text(saved.meetupSpots),
    description: text(saved.description),
  };
  return { ...defaults, ...Object.fromEntries(Object.entries(known).filter(([, v]) => v !== undefined)) };
}

/**
 * The request body. A price typed with a decimal comma is read as a decimal point; text that
 * is no number stays text, so that the schema refuses it instead of sending a guess.
 */
export function bodyOf(draft: OfferDraft, lines: DraftLine[]): Record<string, unknown> {
  const amountText = draft.amount.trim().replace(",", ".");
  const amount = amountText !== "" && Number.isFinite(Number(amountText)) ? Number(amountText) : draft.amount;
  const meetup = draft.delivery !== "shipping";
  const shipping = draft.delivery !== "meetup";
  return {
    title: draft.title,
    amount,
    currency: draft.currency,
    lines: lines.map((l) => ({ copyId: l.copyId, quantity: l.quantity })),
    delivery: draft.delivery,
    // Who pays shipping and where to meet only mean something for the ways the cards travel.
    ...(shipping ? { shippingPaidBy: draft.shippingPaidBy } : {}),
    paymentTags: draft.paymentTags,
    regionCode: draft.regionCode.trim() || null,
    provinceCode: draft.provinceCode.trim() || null,
    cityCode: draft.cityCode.trim() || null,
    meetupSpots: meetup ? draft.meetupSpots : "",
    description: draft.description,
    sale: saleBodyOf(draft.sale),
  };
}

export type FieldErrors = Record<string, string>;
export type Issue = { path: string; message?: string; code?: string; available?: number };

/** The text shown under a field for a refused value: it states the field's rule. */
function issueText(issue: Issue, format: string): string {
  const [head, second, leaf] = issue.path.split(".");
  if (head === "sale") return saleIssueText(second, format);
  if (head === "lines" && leaf) {
    if (issue.code === "not_enough_copies") return m.offer_error_not_enough({ count: String(issue.available ?? 0) });
    if (issue.code === "copy_not_owned") return m.offer_error_copy_gone();
    return m.offer_error_line_quantity();
  }
  const texts: Record<string, () => string> = {
    title: m.offer_error_title,
    description: m.offer_error_description,
    amount: m.offer_error_amount,
    currency: m.offer_error_currency,
    delivery: m.offer_error_delivery,
    shippingPaidBy: m.offer_error_shipping,
    paymentTags: m.offer_error_payment,
    regionCode: m.offer_error_code,
    provinceCode: m.offer_error_code,
    cityCode: m.offer_error_code,
    meetupSpots: m.offer_error_meetup,
    lines: m.offer_error_lines,
  };
  return (texts[head ?? ""] ?? m.offer_error_other)();
}

/** Field of an issue: a line's issue stays on its line ("lines.2"), the rest on their field. */
export function fieldOf(path: string): string {
  const parts = path.split(".");
  if ((parts[0] === "lines" || parts[0] === "sale") && parts.length > 1) return `${parts[0]}.${parts[1]}`;
  return parts[0] || "form";
}

export function errorsOf(issues: Issue[], format = "fixed"): FieldErrors {
  const errors: FieldErrors = {};
  for (const issue of issues) {
    const field = fieldOf(issue.path);
    errors[field] ??= issueText(issue, format);
  }
  return errors;
}

/** Checks the draft as the server will; returns the body to send or the errors per field. */
export function checkOffer(
  kind: OfferKind,
  draft: OfferDraft,
  lines: DraftLine[],
): { body: OfferInput; errors: null } | { body: null; errors: FieldErrors } {
  const result = (kind === "single" ? singleOfferInput : offerInput).safeParse(bodyOf(draft, lines));
  if (result.success) return { body: result.data, errors: null };
  return {
    body: null,
    errors: errorsOf(
      result.error.issues.map((i) => ({ path: i.path.join("."), message: i.message, code: i.code })),
      draft.sale.format,
    ),
  };
}

/** Field errors from a refused request, or null when the refusal is not about the fields. */
export function serverErrors(error: unknown): FieldErrors | null {
  if (!(error instanceof ApiError) || error.code !== "validation_failed") return null;
  const issues = (error.details as { issues?: Issue[] } | null)?.issues;
  return Array.isArray(issues) && issues.length ? errorsOf(issues) : null;
}
