import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { consentComplete, readConsent, storeConsent } from "@/lib/consent";
import { currentEdition, metaQueryOptions } from "@/lib/meta";
import { sessionQueryOptions } from "@/features/session";
import { api } from "@/lib/api/client";
import { Button } from "@/components/ui";
import { m } from "@/paraglide/messages.js";

export function ConsentBanner() {
  const { data: meta } = useQuery(metaQueryOptions);
  const { data: session } = useQuery(sessionQueryOptions);
  const edition = currentEdition(meta);
  const [done, setDone] = useState(() => consentComplete(readConsent(), edition));
  const [details, setDetails] = useState(false);
  const [analytics, setAnalytics] = useState(false);
  const [advertising, setAdvertising] = useState(false);
  if (done) return null;

  const choose = (choice: { analytics: boolean; advertising: boolean }) => {
    const stored = { analytics: choice.analytics, advertising: edition === "global" ? choice.advertising : false };
    storeConsent(stored);
    if (session?.me) void api.me.settings.patch({ analyticsConsent: stored.analytics });
    setDone(true);
  };

  return (
    <section
      aria-labelledby="consent-title"
      className="fixed inset-x-3 bottom-3 z-30 mx-auto max-w-xl rounded-2xl border border-zinc-200 bg-white p-4 shadow-lg dark:border-zinc-800 dark:bg-zinc-900"
    >
      <h2 id="consent-title" className="font-semibold">
        {m.consent_title()}
      </h2>
      <p className="mt-1 text-sm text-zinc-600 dark:text-zinc-400">{m.consent_text()}</p>
      {details ? (
        <fieldset className="mt-3 flex flex-col gap-2 text-sm">
          <label className="flex gap-2">
            <input type="checkbox" checked disabled />{" "}
            <span>
              <strong>{m.consent_necessary()}</strong> — {m.consent_necessary_text()}
            </span>
          </label>
          <label className="flex gap-2">
            <input type="checkbox" checked={analytics} onChange={(e) => setAnalytics(e.target.checked)} />{" "}
            <span>
              <strong>{m.consent_analytics()}</strong> — {m.consent_analytics_text()}
            </span>
          </label>
          {edition === "global" ? (
            <label className="flex gap-2">
              <input type="checkbox" checked={advertising} onChange={(e) => setAdvertising(e.target.checked)} />{" "}
              <span>
                <strong>{m.consent_advertising()}</strong> — {m.consent_advertising_text()}
              </span>
            </label>
          ) : null}
        </fieldset>
      ) : null}
      <div className="mt-3 flex flex-wrap gap-2">
        <Button variant="secondary" onClick={() => choose({ analytics: false, advertising: false })}>
          {m.consent_reject()}
        </Button>
        {details ? (
          <Button variant="secondary" onClick={() => choose({ analytics, advertising })}>
            {m.consent_save()}
          </Button>
        ) : (
          <Button variant="ghost" onClick={() => setDetails(true)}>
            {m.consent_customize()}
          </Button>
        )}
        <Button onClick={() => choose({ analytics: true, advertising: edition === "global" })}>
          {m.consent_accept()}
        </Button>
      </div>
    </section>
  );
}
