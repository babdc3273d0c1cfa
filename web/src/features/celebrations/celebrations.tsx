// Milestone and badge celebrations: the milestones and badges the user has not seen yet are
// shown once, together in one dialog, and marked as seen on the server when the user moves on.
import { useState } from "react";
import { Link, useRouterState } from "@tanstack/react-router";
import { queryOptions, useQuery, useQueryClient } from "@tanstack/react-query";
import { MILESTONES } from "@quorvel/domain";
import { api, unwrap } from "@/lib/api/client";
import { sessionQueryOptions } from "@/features/session";
import { Modal } from "@/components/ui/modal";
import { Button } from "@/components/ui";
import { useFirstUseTurn } from "@/lib/first-use";
import { m } from "@/paraglide/messages.js";

export type Celebration = { kind: "milestone" | "badge"; id: string; name: string; hue: number };

type MilestoneId = (typeof MILESTONES)[number]["id"];
const MILESTONE_NAMES: Record<MilestoneId, () => string> = {
  first_master_set: m.milestone_first_master_set,
  cards_100: m.milestone_cards_100,
  cards_1000: m.milestone_cards_1000,
  cards_10000: m.milestone_cards_10000,
  deals_10: m.milestone_deals_10,
  deals_50: m.milestone_deals_50,
  deals_100: m.milestone_deals_100,
  first_trade: m.milestone_first_trade,
  events_5: m.milestone_events_5,
  one_year: m.milestone_one_year,
};
const BADGE_HUE = 48;

function items(answer: unknown): Record<string, unknown>[] {
  const list = Array.isArray(answer) ? answer : (answer as { items?: unknown } | null)?.items;
  return Array.isArray(list) ? list.filter((x): x is Record<string, unknown> => !!x && typeof x === "object") : [];
}

/** Unseen milestones first (in the order the vocabulary lists them), then unseen badges. */
export function pendingCelebrations(milestones: unknown, badges: unknown): Celebration[] {
  const out: Celebration[] = [];
  const unseen = items(milestones).filter((x) => x.seenAt == null);
  for (const known of MILESTONES) {
    const hit = unseen.find((x) => (x.milestone ?? x.kind ?? x.id) === known.id);
    if (hit)
      out.push({
        kind: "milestone",
        id: String(hit.id ?? known.id),
        name: MILESTONE_NAMES[known.id](),
        hue: known.hue,
      });
  }
  for (const badge of items(badges)) {
    const name = typeof badge.name === "string" ? badge.name : typeof badge.badge === "string" ? badge.badge : null;
    if (typeof badge.id === "string" && name) out.push({ kind: "badge", id: badge.id, name, hue: BADGE_HUE });
  }
  return out;
}

export const celebrationsQueryOptions = queryOptions({
  queryKey: ["badges", "celebrations"],
  queryFn: async () => {
    const [milestones, badges] = await Promise.all([api.me.milestones.get(), api.badges.unseen.get()]);
    return pendingCelebrations(unwrap(milestones), unwrap(badges));
  },
  staleTime: 5 * 60_000,
});

const key = (c: Celebration) => `${c.kind}:${c.id}`;

/**
 * What is celebrated on the screen at `pathname`. The badges screen shows new badges itself,
 * marked "New", and marks them seen as it opens; a dialog for them there would only open and
 * vanish under the user's hand.
 */
export function celebratedOn(pathname: string, pending: Celebration[]): Celebration[] {
  return pathname === "/badges" ? pending.filter((c) => c.kind !== "badge") : pending;
}

/** Everything earned and not yet seen, celebrated together in one dialog. */
export function Celebrations() {
  const { data: session } = useQuery(sessionQueryOptions);
  const signedIn = !!session?.me?.user.username;
  const { data } = useQuery({ ...celebrationsQueryOptions, enabled: signedIn });
  const queryClient = useQueryClient();
  const pathname = useRouterState({ select: (s) => s.location.pathname });
  const [done, setDone] = useState<Set<string>>(() => new Set());
  const pending = celebratedOn(pathname, data ?? []).filter((c) => !done.has(key(c)));
  const turn = useFirstUseTurn("celebration", signedIn && pending.length > 0);
  if (!turn) return null;

  const close = () => {
    setDone((d) => new Set([...d, ...pending.map(key)]));
    const badges = pending.filter((c) => c.kind === "badge").map((c) => c.id);
    const seen = [
      ...pending.filter((c) => c.kind === "milestone").map((c) => api.me.milestones(c.id).seen.post({})),
      ...(badges.length ? [api.badges.seen.post({ ids: badges })] : []),
    ];
    void Promise.all(seen).then(() => queryClient.invalidateQueries({ queryKey: ["badges"] }));
  };
  const title =
    pending.length > 1
      ? m.celebrate_many_title({ count: String(pending.length) })
      : pending[0]?.kind === "milestone"
        ? m.celebrate_milestone_title()
        : m.celebrate_badge_title();
  return (
    <Modal open title={title} onClose={close}>
      <div className="flex flex-col items-center gap-4 py-2 text-center" data-testid="celebration">
        <ul className="flex flex-wrap justify-center gap-x-6 gap-y-4">
          {pending.map((c) => (
            <li key={key(c)} className="flex w-28 flex-col items-center gap-2">
              <div
                aria-hidden="true"
                className="flex size-16 items-center justify-center rounded-full text-2xl shadow-inner motion-safe:animate-[pulse_1.5s_ease-in-out_2]"
                style={{ background: `hsl(${c.hue} 85% 55%)` }}
              >
                ★
              </div>
              <p className="font-display font-bold">{c.name}</p>
            </li>
          ))}
        </ul>
        <div className="flex flex-wrap justify-center gap-2">
          <Button onClick={close}>{m.celebrate_continue()}</Button>
          <Link
            to="/badges"
            onClick={close}
            className="rounded-lg px-4 py-2 text-sm font-semibold underline-offset-4 hover:underline"
          >
            {m.celebrate_view_badges()}
          </Link>
        </div>
      </div>
    </Modal>
  );
}
