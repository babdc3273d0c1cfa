import { Link } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";

const FEATURES = [
  m.landing_feature_collection,
  m.landing_feature_binders,
  m.landing_feature_board,
  m.landing_feature_local,
];

export default function LandingPage() {
  return (
    <div className="flex flex-col gap-12 py-8 sm:py-16">
      <section className="flex flex-col items-start gap-5">
        <img
          src="/brand/quorvel-horizontal-color-light.svg"
          alt="Quorvel"
          width={240}
          height={64}
          className="dark:hidden"
        />
        <img
          src="/brand/quorvel-horizontal-color-dark.svg"
          alt="Quorvel"
          width={240}
          height={64}
          className="hidden dark:block"
        />
        <h1 className="max-w-2xl text-4xl font-extrabold tracking-tight sm:text-5xl">{m.landing_title()}</h1>
        <p className="max-w-xl text-lg text-zinc-600 dark:text-zinc-400">{m.landing_text()}</p>
        <div className="flex flex-wrap gap-3">
          <Link to="/sign-up" className="rounded-xl bg-brand px-5 py-3 font-semibold text-zinc-950 hover:bg-amber-400">
            {m.landing_get_started()}
          </Link>
          <Link
            to="/sign-in"
            className="rounded-xl border border-zinc-300 px-5 py-3 font-semibold dark:border-zinc-700"
          >
            {m.landing_sign_in()}
          </Link>
        </div>
      </section>
      <ul className="grid gap-4 sm:grid-cols-2">
        {FEATURES.map((text, i) => (
          // biome-ignore lint/suspicious/noArrayIndexKey: a fixed list that is never reordered; its items have no identity of their own
          <li key={i} className="flex items-start gap-3 rounded-2xl border border-zinc-200 p-5 dark:border-zinc-800">
            <span aria-hidden="true" className="mt-1 size-3 shrink-0 rounded-full bg-brand" />
            <span>{text()}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
