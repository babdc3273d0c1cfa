// "Wishlists": every list of the user with what it holds, and a form to start a new one.
import { useState } from "react";
import { Link, useNavigate } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { Button, Card, EmptyState, ErrorText, Field, PageSpinner, PageTitle, RetryError } from "@/components/ui";
import { WISHLIST_LIMITS } from "@quorvel/domain";
import { m } from "@/paraglide/messages.js";
import { useCreateWishlist, useCreateWishlistFromCollection, wishlistsQueryOptions } from "./api";
import { collectionsQueryOptions } from "@/features/collections/api";
import { LabeledSelect } from "@/components/ui/select-field";
import { visibilityName } from "./format";

export function WishlistsPage() {
  const query = useQuery(wishlistsQueryOptions);
  return (
    <div className="flex flex-col gap-6">
      <PageTitle>{m.nav_wishlists()}</PageTitle>
      <NewWishlistForm />
      {query.isPending ? (
        <PageSpinner />
      ) : query.isError && !query.data ? (
        <RetryError text={m.wishlists_load_failed()} onRetry={query.refetch} busy={query.isFetching} />
      ) : !query.data.items.length ? (
        <EmptyState title={m.wishlists_empty_title()} text={m.wishlists_empty_text()} />
      ) : (
        <ul className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3">
          {query.data.items.map((list) => (
            <li key={list.id}>
              <Link
                to="/wishlists/$wishlistId"
                params={{ wishlistId: list.id }}
                search={{}}
                className="flex h-full flex-col gap-1 rounded-2xl border border-zinc-200 bg-white p-4 shadow-sm hover:border-amber-400 dark:border-zinc-800 dark:bg-zinc-900"
              >
                <span className="font-semibold">{list.name}</span>
                <span className="text-sm text-zinc-600 dark:text-zinc-400">
                  {m.wishlists_card_count({ count: list.itemCount })} ·{" "}
                  {m.wishlists_alert_count({ count: list.alertCount })}
                </span>
                <span className="text-xs text-zinc-600 dark:text-zinc-400">{visibilityName(list.visibility)}</span>
              </Link>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function NewWishlistForm() {
  const navigate = useNavigate();
  const [name, setName] = useState("");
  const [collectionId, setCollectionId] = useState("");
  const [error, setError] = useState<string | null>(null);
  const collections = useQuery(collectionsQueryOptions);
  const callbacks = {
    onMutate: () => setError(null),
    onSuccess: (list: { id: string }) =>
      navigate({ to: "/wishlists/$wishlistId", params: { wishlistId: list.id }, search: {} }),
    onError: (e: Error) =>
      setError("code" in e && e.code === "too_many_wishlists" ? m.wishlists_too_many() : m.wishlists_create_failed()),
  };
  const create = useCreateWishlist(callbacks);
  const fromCollection = useCreateWishlistFromCollection(callbacks);
  return (
    <Card>
      <form
        className="flex flex-wrap items-end gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          if (!name.trim()) return;
          if (collectionId) fromCollection.mutate({ name: name.trim(), collectionId });
          else create.mutate({ name: name.trim() });
        }}
      >
        <Field
          id="wishlist-name"
          label={m.wishlists_name_label()}
          className="flex-1 basis-56"
          value={name}
          maxLength={WISHLIST_LIMITS.nameMax}
          onChange={(e) => setName(e.target.value)}
          placeholder={m.wishlists_name_placeholder()}
        />
        {collections.data?.items.length ? (
          <LabeledSelect
            id="wishlist-from-collection"
            label={m.wishlists_from_collection()}
            value={collectionId}
            onChange={setCollectionId}
          >
            <option value="">{m.wishlists_from_collection_none()}</option>
            {collections.data.items.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </LabeledSelect>
        ) : null}
        <Button type="submit" busy={create.isPending || fromCollection.isPending} disabled={!name.trim()}>
          {m.wishlists_create()}
        </Button>
      </form>
      {error ? (
        <div className="mt-3">
          <ErrorText>{error}</ErrorText>
        </div>
      ) : null}
    </Card>
  );
}
