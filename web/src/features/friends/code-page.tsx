// Where a profile code leads: the person behind it, with their profile and a friend request
// one click away.
import { useQuery } from "@tanstack/react-query";
import { getRouteApi, Link } from "@tanstack/react-router";
import { Card, EmptyState, PageSpinner, RetryError } from "@/components/ui";
import { ApiError } from "@/lib/api/client";
import { m } from "@/paraglide/messages.js";
import { profileCodeLookupQueryOptions } from "./api";
import { RelationButton } from "./relation-button";

const route = getRouteApi("/_authed/c/$code");

export function ProfileCodePage() {
  const { code } = route.useParams();
  const query = useQuery(profileCodeLookupQueryOptions(code.toLowerCase()));
  if (query.isPending) return <PageSpinner />;
  if (query.isError)
    return query.error instanceof ApiError && (query.error.status === 404 || query.error.status === 400) ? (
      <EmptyState title={m.code_missing_title()} text={m.code_missing_text()} />
    ) : (
      <RetryError text={m.code_error()} onRetry={query.refetch} busy={query.isFetching} />
    );
  const who = query.data;
  return (
    <Card className="mx-auto flex w-full max-w-md flex-col items-center gap-4 text-center">
      <span
        aria-hidden="true"
        className="flex size-20 items-center justify-center rounded-full bg-amber-100 text-3xl font-bold text-amber-900 dark:bg-amber-500/20 dark:text-amber-200"
      >
        {who.displayName.slice(0, 1).toUpperCase()}
      </span>
      <div>
        <h1 className="text-2xl font-bold">{who.displayName}</h1>
        <p className="text-sm text-zinc-600 dark:text-zinc-400">@{who.username}</p>
      </div>
      {who.relation === "self" ? <p className="text-sm">{m.code_is_you()}</p> : null}
      <div className="flex flex-wrap justify-center gap-2">
        <RelationButton relation={who.relation} username={who.username} name={who.displayName} />
        <Link
          to="/u/$username"
          params={{ username: who.username }}
          className="inline-flex items-center rounded-lg border border-zinc-300 px-4 py-2 text-sm font-semibold hover:bg-zinc-50 dark:border-zinc-700 dark:hover:bg-zinc-800"
        >
          {m.code_view_profile()}
        </Link>
      </div>
    </Card>
  );
}
