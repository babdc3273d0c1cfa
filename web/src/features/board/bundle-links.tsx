// What a listed offer shares with the seller's other offers: for the seller of a bundle, the
// other open offers that sell some of its copies; for everyone on a single offer, the open
// bundles that sell its copy too.
import { useQuery } from "@tanstack/react-query";
import { Link } from "@tanstack/react-router";
import { Card } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import { type Offer, bundleOverlapsQueryOptions, bundlesContainingQueryOptions } from "./api";
import { OfferPrice } from "./components";

export function BundleOverlaps({ bundle }: { bundle: Offer }) {
  const query = useQuery(bundleOverlapsQueryOptions(bundle.id));
  if (!query.data?.length) return null;
  return (
    <Card className="flex flex-col gap-2 text-sm">
      <h2 className="font-semibold">{m.bundle_overlaps_heading()}</h2>
      <p className="text-zinc-600 dark:text-zinc-400">{m.bundle_overlaps_text()}</p>
      <ul className="flex flex-col gap-1">
        {query.data.map((o) => (
          <li key={o.offerId} className="flex flex-wrap items-baseline justify-between gap-2">
            <OfferLink id={o.offerId} kind={o.kind} title={o.title} />
            <span className="text-xs text-zinc-600 dark:text-zinc-400">
              {m.bundle_overlaps_copies({ count: String(o.copyIds.length) })}
            </span>
          </li>
        ))}
      </ul>
    </Card>
  );
}

export function BundlesContaining({ offer }: { offer: Offer }) {
  const query = useQuery({ ...bundlesContainingQueryOptions(offer.id), enabled: offer.kind === "single" });
  if (!query.data?.length) return null;
  return (
    <section aria-labelledby="offer-in-bundles" className="flex flex-col gap-2">
      <h2 id="offer-in-bundles" className="text-lg font-semibold">
        {m.bundle_containing_heading()}
      </h2>
      <ul className="grid gap-2 sm:grid-cols-2">
        {query.data.map((b) => (
          <li
            key={b.id}
            className="flex items-center justify-between gap-3 rounded-xl border border-zinc-200 bg-white p-3 text-sm dark:border-zinc-800 dark:bg-zinc-900"
          >
            <div className="flex min-w-0 flex-col">
              <OfferLink id={b.id} kind="bundle" title={b.title} />
              <span className="text-xs text-zinc-600 dark:text-zinc-400">
                {m.bundle_containing_cards({ count: String(b.quantity) })}
              </span>
            </div>
            <OfferPrice offer={b} className="shrink-0 font-semibold" />
          </li>
        ))}
      </ul>
    </section>
  );
}

function OfferLink({ id, kind, title }: { id: string; kind: "single" | "bundle"; title: string }) {
  const className = "min-w-0 truncate font-semibold hover:underline";
  return kind === "bundle" ? (
    <Link to="/board/bundles/$bundleId" params={{ bundleId: id }} className={className}>
      {title}
    </Link>
  ) : (
    <Link to="/board/offers/$offerId" params={{ offerId: id }} className={className}>
      {title}
    </Link>
  );
}
