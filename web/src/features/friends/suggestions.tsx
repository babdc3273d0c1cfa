// People to add: filtered by the reason in the address (`reason`), ordered by nearness on
// request (`sort=near`) and limited to the same city, province or region (`near`).
import { useQuery } from "@tanstack/react-query";
import { getRouteApi, useNavigate } from "@tanstack/react-router";
import { NEAR_LEVELS, SUGGESTION_REASONS, type SuggestionReason } from "@quorvel/domain";
import { Card, EmptyState, RetryError, Spinner } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import { suggestionsQueryOptions } from "./api";
import { RelationButton } from "./relation-button";
import { UserRow } from "./user-row";

const route = getRouteApi("/_authed/friends");

export const REASON_TEXT: Record<SuggestionReason, () => string> = {
  wishlist: m.friends_reason_wishlist,
  owned_copy: m.friends_reason_owned_copy,
  friend_owned: m.friends_reason_friend_owned,
  trade: m.friends_reason_trade,
};
const NEAR_TEXT = { city: m.friends_near_city, province: m.friends_near_province, region: m.friends_near_region };

const chip = (on: boolean) =>
  `rounded-full border px-3 py-1 text-sm ${
    on
      ? "border-amber-400 bg-amber-100 font-semibold text-amber-950 dark:border-amber-500 dark:bg-amber-500/20 dark:text-amber-100"
      : "border-zinc-300 bg-white hover:bg-zinc-50 dark:border-zinc-700 dark:bg-zinc-900 dark:hover:bg-zinc-800"
  }`;

export function Suggestions() {
  const search = route.useSearch();
  const navigate = useNavigate({ from: "/friends" });
  const query = useQuery(suggestionsQueryOptions({ reason: search.reason, sort: search.sort, near: search.near }));
  const set = (next: Partial<typeof search>) =>
    void navigate({ search: (prev) => ({ ...prev, ...next }), replace: true });
  return (
    <Card>
      <h2 className="text-lg font-semibold">{m.friends_suggestions_title()}</h2>
      {/* biome-ignore lint/a11y/useSemanticElements: a fieldset sizes itself to its content, which this row's wrapping cannot take */}
      <div role="group" aria-label={m.friends_reason_label()} className="mt-3 flex flex-wrap gap-2">
        <button
          type="button"
          className={chip(!search.reason)}
          aria-pressed={!search.reason}
          onClick={() => set({ reason: undefined })}
        >
          {m.friends_reason_all()}
        </button>
        {SUGGESTION_REASONS.map((reason) => (
          <button
            key={reason}
            type="button"
            className={chip(search.reason === reason)}
            aria-pressed={search.reason === reason}
            onClick={() => set({ reason })}
          >
            {REASON_TEXT[reason]()}
          </button>
        ))}
      </div>
      <div className="mt-3 flex flex-wrap items-center gap-4 text-sm">
        <label className="flex items-center gap-2">
          <input
            type="checkbox"
            checked={search.sort === "near"}
            onChange={(e) => set({ sort: e.target.checked ? "near" : undefined })}
          />
          {m.friends_sort_near()}
        </label>
        <label className="flex items-center gap-2">
          {m.friends_near_label()}
          <select
            value={search.near ?? ""}
            onChange={(e) => set({ near: (e.target.value || undefined) as (typeof NEAR_LEVELS)[number] | undefined })}
            className="rounded-lg border border-zinc-300 bg-white px-2 py-1.5 dark:border-zinc-700 dark:bg-zinc-900"
          >
            <option value="">{m.friends_near_any()}</option>
            {NEAR_LEVELS.map((level) => (
              <option key={level} value={level}>
                {NEAR_TEXT[level]()}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div className="mt-2">
        {query.isPending ? (
          <div className="py-6">
            <Spinner label={m.loading()} />
          </div>
        ) : query.isError ? (
          <RetryError text={m.friends_error_load()} onRetry={query.refetch} busy={query.isFetching} />
        ) : query.data.length === 0 ? (
          <EmptyState title={m.friends_suggestions_empty_title()} text={m.friends_suggestions_empty_text()} />
        ) : (
          <ul className="divide-y divide-zinc-200 dark:divide-zinc-800">
            {query.data.map((s) => (
              <UserRow
                key={s.username}
                user={s}
                detail={s.reasons.map((r) => REASON_TEXT[r]()).join(" · ")}
                actions={<RelationButton relation={s.relation} username={s.username} name={s.displayName} compact />}
              />
            ))}
          </ul>
        )}
      </div>
    </Card>
  );
}
