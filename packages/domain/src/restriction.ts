import { z } from "zod";

export const RESTRICTION_PREFIX = "quorvel-restriction:";

export const restriction = z.object({
  kind: z.enum(["ban", "suspension"]),
  reason: z.string().nullable().optional(),
  note: z.string().nullable().optional(),
  until: z.string().nullable().optional(),
});
export type Restriction = z.infer<typeof restriction>;

/** The text a sign-in error carries when the account is restricted. */
export function restrictionMessage(r: Restriction): string {
  return RESTRICTION_PREFIX + JSON.stringify(r);
}

/** Reads a restriction out of an error message; anything that is not one yields null. */
export function parseRestriction(message: string | null | undefined): Restriction | null {
  if (!message?.startsWith(RESTRICTION_PREFIX)) return null;
  try {
    const parsed = restriction.safeParse(JSON.parse(message.slice(RESTRICTION_PREFIX.length)));
    return parsed.success ? parsed.data : null;
  } catch {
    return null;
  }
}
