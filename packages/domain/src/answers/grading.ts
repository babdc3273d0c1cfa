import { z } from "zod";
import { isoDate, isoDateTime } from "./common";
import { currency } from "../money";
import {
  GRADING_COMPANIES,
  GRADING_REFUSAL_REASONS,
  GRADING_SUBGRADES,
  GRADING_SUBMISSION_STATUSES,
  gradingCompany,
} from "../vocab";

// Grading submissions: a raw card sent to a grader, followed through its states, and the
// result that turns it into a graded copy (or the refusal that returns it as it was).

export const GRADING_LIMITS = { serviceMax: 40, trackingMax: 80, noteMax: 500, costMax: 1_000_000 } as const;

const day = z.iso.date().refine((date) => {
  const tomorrow = new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);
  return date <= tomorrow;
}, "must not be in the future");
const grade = z.number().min(1).max(10).multipleOf(0.5);

export const gradingSubmissionBody = z.strictObject({
  copyId: z.string().min(1).max(64),
  company: gradingCompany,
  sentAt: day.optional(),
  serviceLevel: z.string().trim().max(GRADING_LIMITS.serviceMax).optional(),
  cost: z.number().min(0).max(GRADING_LIMITS.costMax).nullable().optional(),
  currency: currency.optional(),
  tracking: z.string().trim().max(GRADING_LIMITS.trackingMax).optional(),
  note: z.string().trim().max(GRADING_LIMITS.noteMax).nullable().optional(),
});

export const gradingSubmissionPatch = z.strictObject({
  status: z.enum(GRADING_SUBMISSION_STATUSES).optional(),
  serviceLevel: z.string().trim().max(GRADING_LIMITS.serviceMax).optional(),
  tracking: z.string().trim().max(GRADING_LIMITS.trackingMax).optional(),
  note: z.string().trim().max(GRADING_LIMITS.noteMax).nullable().optional(),
});

export const gradingResultBody = z.union([
  z.strictObject({
    grade,
    subgrades: z.partialRecord(z.enum(GRADING_SUBGRADES), grade).optional(),
    certNumber: z
      .string()
      .trim()
      .min(1)
      .max(40)
      .regex(/^[A-Za-z0-9-]+$/, "letters, digits and dashes only")
      .optional(),
  }),
  z.strictObject({ refused: z.enum(GRADING_REFUSAL_REASONS) }),
]);

export const gradingSubmission = z.object({
  id: z.string(),
  copyId: z.string(),
  itemId: z.string(),
  name: z.string(),
  setName: z.string(),
  variant: z.string(),
  company: z.enum(GRADING_COMPANIES),
  status: z.enum(GRADING_SUBMISSION_STATUSES),
  sentAt: isoDate,
  serviceLevel: z.string().nullable(),
  cost: z.number().nullable(),
  currency: z.string().nullable(),
  tracking: z.string().nullable(),
  note: z.string().nullable(),
  result: z
    .object({
      grade: z.number().nullable(),
      subgrades: z.record(z.string(), z.number()).nullable(),
      certNumber: z.string().nullable(),
      refused: z.enum(GRADING_REFUSAL_REASONS).nullable(),
      gradedCopyId: z.string().nullable(),
    })
    .nullable(),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
});
export const gradingSubmissionList = z.object({ items: z.array(gradingSubmission) });

export const gradingMarket = z.object({
  itemId: z.string(),
  currency: z.string(),
  /** What a raw near-mint copy of the headline printing is worth. */
  rawMinor: z.number().int().nullable(),
  grades: z.array(z.object({ company: z.string(), grade: z.number(), valueMinor: z.number().int() })),
});
