import { Link } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { sessionQueryOptions } from "@/features/session";
import { m } from "@/paraglide/messages.js";

export function NotFound() {
  const { data } = useQuery(sessionQueryOptions);
  return (
    <div className="mx-auto flex max-w-md flex-col items-center gap-4 py-16 text-center">
      <img src="/brand/quorvel-symbol-color-light.svg" alt="" width={72} height={72} />
      <h1 className="text-2xl font-bold">{m.not_found_title()}</h1>
      <p className="text-zinc-600 dark:text-zinc-400">{m.not_found_text()}</p>
      <div className="flex gap-3">
        <Link to="/" className="rounded-lg bg-brand px-4 py-2 text-sm font-semibold text-zinc-950">
          {m.not_found_back()}
        </Link>
        {data?.me ? (
          <Link
            to="/cards"
            className="rounded-lg border border-zinc-300 px-4 py-2 text-sm font-semibold dark:border-zinc-700"
          >
            {m.not_found_search()}
          </Link>
        ) : null}
      </div>
    </div>
  );
}

export function RouteError({ error, reset }: { error: unknown; reset?: () => void }) {
  return (
    <div role="alert" className="mx-auto flex max-w-md flex-col items-center gap-3 py-16 text-center">
      <h1 className="text-xl font-bold">{m.error_title()}</h1>
      <p className="text-sm text-zinc-600 dark:text-zinc-400">
        {error instanceof Error ? error.message : String(error)}
      </p>
      <button
        type="button"
        className="rounded-lg bg-brand px-4 py-2 text-sm font-semibold text-zinc-950"
        onClick={() => (reset ? reset() : location.reload())}
      >
        {m.error_retry()}
      </button>
    </div>
  );
}
