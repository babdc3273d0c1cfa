// Legal, help and costs pages: public, readable without an account.
import type { ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { CARD_CONDITIONS, CONDITION_DEFECTS, CONDITION_GUIDE, CONDITION_VALUE_PERCENT } from "@quorvel/domain";
import { api, unwrap } from "@/lib/api/client";
import { Button, Card, ErrorText, PageTitle, Spinner } from "@/components/ui";
import { m } from "@/paraglide/messages.js";

function Article({
  title,
  paragraphs,
  children,
}: {
  title: string;
  paragraphs: Array<() => string>;
  children?: ReactNode;
}) {
  return (
    <article className="mx-auto max-w-3xl">
      <PageTitle>{title}</PageTitle>
      <div className="flex flex-col gap-4 leading-relaxed text-zinc-700 dark:text-zinc-300">
        {paragraphs.map((p, i) => (
          // biome-ignore lint/suspicious/noArrayIndexKey: a fixed list that is never reordered; its items have no identity of their own
          <p key={i}>{p()}</p>
        ))}
        {children}
      </div>
    </article>
  );
}

export const TermsPage = () => (
  <Article title={m.title_terms()} paragraphs={[m.legal_terms_1, m.legal_terms_2, m.legal_terms_3, m.legal_terms_4]} />
);
export const PrivacyPage = () => (
  <Article title={m.title_privacy()} paragraphs={[m.legal_privacy_1, m.legal_privacy_2, m.legal_privacy_3]} />
);
export const CookiesPage = () => (
  <Article title={m.title_cookies()} paragraphs={[m.legal_cookies_1, m.legal_cookies_2]} />
);
export const ImprintPage = () => (
  <Article title={m.title_imprint()} paragraphs={[m.legal_imprint_1, m.legal_imprint_2]} />
);
export const DataDeletionPage = () => (
  <Article title={m.title_data_deletion()} paragraphs={[m.legal_deletion_1, m.legal_deletion_2]} />
);
export const ShippingGuidePage = () => (
  <Article title={m.title_shipping_guide()} paragraphs={[m.help_shipping_1, m.help_shipping_2, m.help_shipping_3]} />
);

const words = (code: string) => code.replace(/_/g, " ");

export function ConditionGuidePage() {
  return (
    <Article title={m.title_condition_guide()} paragraphs={[m.help_condition_1]}>
      <div className="overflow-x-auto">
        <table className="w-full text-left text-sm">
          <thead>
            <tr className="border-b border-zinc-200 dark:border-zinc-800">
              <th scope="col" className="py-2 pr-3">
                {m.help_condition_defect()}
              </th>
              {CARD_CONDITIONS.map((c) => (
                <th key={c} scope="col" className="py-2 pr-3">
                  {c}{" "}
                  <span className="font-normal text-zinc-600 dark:text-zinc-400">{CONDITION_VALUE_PERCENT[c]}%</span>
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {CONDITION_DEFECTS.map((defect) => (
              <tr key={defect} className="border-b border-zinc-100 dark:border-zinc-900">
                <th scope="row" className="py-2 pr-3 font-medium capitalize">
                  {words(defect)}
                </th>
                {CARD_CONDITIONS.map((c) => (
                  <td key={c} className="py-2 pr-3">
                    {words(CONDITION_GUIDE[defect][c][1])}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </Article>
  );
}

type Cost = { id?: string; label?: string; name?: string; amount?: number; currency?: string; period?: string };
type Costs = { items?: Cost[]; total?: number | null; currency?: string };

const money = (amount: number, currency: string) =>
  new Intl.NumberFormat(undefined, { style: "currency", currency }).format(amount);

/** The amount as billed, with how often: yearly bills must not read like monthly ones. */
function billed(item: Cost, fallbackCurrency: string): string {
  if (item.amount == null) return "";
  const amount = money(item.amount, item.currency ?? fallbackCurrency);
  if (item.period === "month") return m.costs_per_month({ amount });
  if (item.period === "year") return m.costs_per_year({ amount });
  if (item.period === "once") return m.costs_once({ amount });
  return amount;
}

/** The costs page is a courtesy: one more try, then it says it could not load them. */
const COSTS_RETRIES = 1;

export function CostsPage() {
  const costs = useQuery({
    queryKey: ["support", "costs"],
    queryFn: async () => unwrap(await api.support.costs.get<Costs>()),
    retry: COSTS_RETRIES,
  });
  return (
    <Article title={m.title_costs()} paragraphs={[m.costs_1, m.costs_2]}>
      <Card>
        {costs.isPending ? (
          <Spinner label={m.loading()} />
        ) : costs.isError ? (
          <div className="flex flex-wrap items-center gap-3">
            <ErrorText>{m.costs_unavailable()}</ErrorText>
            <Button variant="secondary" onClick={() => void costs.refetch()}>
              {m.error_retry()}
            </Button>
          </div>
        ) : (
          <ul className="flex flex-col gap-1 text-sm" data-testid="costs">
            {(costs.data?.items ?? []).map((item, i) => (
              <li key={item.id ?? i} className="flex justify-between gap-4">
                <span>{item.label ?? item.name}</span>
                <span className="tabular-nums">{billed(item, costs.data?.currency ?? "USD")}</span>
              </li>
            ))}
            {(costs.data?.items ?? []).length === 0 ? <li>{m.costs_none()}</li> : null}
            {(costs.data?.items ?? []).length > 0 && costs.data?.total != null ? (
              <li className="mt-2 flex justify-between gap-4 border-t border-zinc-200 pt-2 font-semibold dark:border-zinc-800">
                <span>{m.costs_total()}</span>
                <span className="tabular-nums">{money(costs.data.total, costs.data.currency ?? "USD")}</span>
              </li>
            ) : null}
          </ul>
        )}
      </Card>
      <p>{m.support_desktop()}</p>
    </Article>
  );
}
