// The friends screen: finding people, requests waiting for an answer, the friends themselves,
// suggestions and the user's own profile code.
import { useQuery } from "@tanstack/react-query";
import { Card, EmptyState, PageTitle, RetryError, Spinner } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import { friendRequestsQueryOptions, friendsQueryOptions } from "./api";
import { FindPeople } from "./find-people";
import { ProfileCodeCard } from "./profile-code-card";
import { RelationButton } from "./relation-button";
import { ShareLinksCard } from "./share-links-card";
import { Suggestions } from "./suggestions";
import { UserRow } from "./user-row";

export function FriendsPage() {
  return (
    <div className="flex flex-col gap-6">
      <PageTitle>{m.nav_friends()}</PageTitle>
      <div className="grid gap-6 lg:grid-cols-[minmax(0,2fr)_minmax(0,1fr)]">
        <div className="flex min-w-0 flex-col gap-6">
          <FindPeople />
          <Requests />
          <FriendList />
          <Suggestions />
        </div>
        <div className="flex min-w-0 flex-col gap-6">
          <ProfileCodeCard />
          <ShareLinksCard />
        </div>
      </div>
    </div>
  );
}

function Requests() {
  const query = useQuery(friendRequestsQueryOptions);
  if (query.isPending || query.isError || query.data.length === 0) return null;
  const incoming = query.data.filter((r) => r.direction === "incoming");
  const outgoing = query.data.filter((r) => r.direction === "outgoing");
  return (
    <Card>
      <h2 className="text-lg font-semibold">{m.friends_requests_title({ count: incoming.length })}</h2>
      <ul className="divide-y divide-zinc-200 dark:divide-zinc-800">
        {[...incoming, ...outgoing].map((r) => (
          <UserRow
            key={r.username}
            user={r}
            detail={r.direction === "incoming" ? m.friends_request_incoming() : m.friends_request_outgoing()}
            actions={
              <RelationButton
                relation={r.direction === "incoming" ? "incoming" : "requested"}
                username={r.username}
                name={r.displayName}
                compact
              />
            }
          />
        ))}
      </ul>
    </Card>
  );
}

function FriendList() {
  const query = useQuery(friendsQueryOptions);
  return (
    <Card>
      <h2 className="text-lg font-semibold">
        {m.friends_list_title()}
        {query.data?.length ? (
          <span className="ml-2 text-sm font-normal text-zinc-600 dark:text-zinc-400">{query.data.length}</span>
        ) : null}
      </h2>
      {query.isPending ? (
        <div className="py-6">
          <Spinner label={m.loading()} />
        </div>
      ) : query.isError ? (
        <RetryError text={m.friends_error_load()} onRetry={query.refetch} busy={query.isFetching} />
      ) : query.data.length === 0 ? (
        <div className="mt-3">
          <EmptyState title={m.friends_empty_title()} text={m.friends_empty_text()} />
        </div>
      ) : (
        <ul className="divide-y divide-zinc-200 dark:divide-zinc-800" aria-label={m.friends_list_title()}>
          {query.data.map((f) => (
            <UserRow
              key={f.username}
              user={f}
              actions={<RelationButton relation="friend" username={f.username} name={f.displayName} compact />}
            />
          ))}
        </ul>
      )}
    </Card>
  );
}
