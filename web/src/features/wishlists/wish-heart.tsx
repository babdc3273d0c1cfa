// The heart on card tiles and item pages: filled when the card is on any of the user's
// wishlists; pressing it adds the card to a wishlist or takes it off.
import { useQuery } from "@tanstack/react-query";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { useToggleWish, wishedItemsQueryOptions } from "./api";

export function WishHeart({
  itemId,
  itemName,
  className = "",
}: {
  itemId: string;
  itemName: string;
  className?: string;
}) {
  const { data } = useQuery(wishedItemsQueryOptions);
  const wished = !!data?.items.some((w) => w.itemId === itemId);
  const toggle = useToggleWish({
    onSuccess: (added) =>
      toast(added ? m.wishlists_heart_added({ name: itemName }) : m.wishlists_heart_removed({ name: itemName })),
    onError: () => toast(m.wishlists_heart_failed(), "error"),
  });
  const label = wished ? m.wishlists_heart_remove({ name: itemName }) : m.wishlists_heart_add({ name: itemName });
  return (
    <button
      type="button"
      aria-pressed={wished}
      aria-label={label}
      title={label}
      data-testid="wish-heart"
      disabled={toggle.isPending}
      onClick={() => toggle.mutate({ itemId, name: m.wishlists_default_name() })}
      className={`inline-flex size-8 items-center justify-center rounded-full bg-white/90 text-lg shadow-sm ring-1 ring-zinc-200 transition hover:scale-110 disabled:opacity-60 dark:bg-zinc-900/90 dark:ring-zinc-700 ${wished ? "text-rose-600 dark:text-rose-400" : "text-zinc-500 dark:text-zinc-400"} ${className}`}
    >
      <span aria-hidden="true">{wished ? "♥" : "♡"}</span>
    </button>
  );
}
