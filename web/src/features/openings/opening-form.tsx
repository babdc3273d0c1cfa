// Logging a pack opening: a sealed product from the collection (which then leaves it) or
// one found in the catalogue, where and when, what it cost, and the cards it gave.
import { useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { OPENING_LIMITS, parseAmount } from "@quorvel/domain";
import { Button, Card, ErrorText, Field } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import { variantName } from "@/lib/catalogue-names";
import { m } from "@/paraglide/messages.js";
import {
  autofillOpening,
  cardSearchQueryOptions,
  type NewOpening,
  ownedSealedQueryOptions,
  placesQueryOptions,
  productsQueryOptions,
  useCreateOpening,
} from "./api";

type PullLine = { itemId: string; name: string; variants: string[]; variant: string; quantity: number };
type Product =
  | { kind: "owned"; copyId: string; itemId: string; name: string }
  | { kind: "catalogue"; itemId: string; name: string };

export function OpeningForm() {
  const navigate = useNavigate();
  const sealed = useQuery(ownedSealedQueryOptions);
  const places = useQuery(placesQueryOptions);
  const [product, setProduct] = useState<Product | null>(null);
  const [productQuery, setProductQuery] = useState("");
  const products = useQuery(productsQueryOptions(productQuery));
  const [place, setPlace] = useState("");
  const [openedAt, setOpenedAt] = useState(() => new Date().toISOString().slice(0, 10));
  const [price, setPrice] = useState("");
  const [pulls, setPulls] = useState<PullLine[]>([]);
  const [cardQuery, setCardQuery] = useState("");
  const cards = useQuery(cardSearchQueryOptions(cardQuery));
  const [error, setError] = useState<string | null>(null);
  const create = useCreateOpening({
    onMutate: () => setError(null),
    onSuccess: (opening) => navigate({ to: "/openings/$openingId", params: { openingId: opening.id } }),
    onError: () => setError(m.openings_create_failed()),
  });
  const choose = async (next: Product) => {
    setProduct(next);
    const filled = await autofillOpening({ productItemId: next.itemId }).catch(() => null);
    if (filled?.place && !place) setPlace(filled.place);
    if (filled?.pricePaid != null && !price && next.kind === "catalogue") setPrice(String(filled.pricePaid));
  };
  const amount = price.trim() ? parseAmount(price) : null;
  const priceOk = !price.trim() || (amount !== null && amount <= OPENING_LIMITS.priceMax);
  const submit = () => {
    if (!product || !pulls.length || !priceOk) return;
    const body: NewOpening = {
      ...(product.kind === "owned" ? { fromCopyId: product.copyId } : { productItemId: product.itemId }),
      place: place.trim() || undefined,
      openedAt,
      ...(amount !== null ? { pricePaid: amount } : {}),
      pulls: pulls.map(({ itemId, variant, quantity }) => ({ itemId, variant, quantity })),
    };
    create.mutate(body);
  };
  return (
    <Card className="flex flex-col gap-4">
      <h2 className="text-lg font-semibold">{m.openings_log_title()}</h2>
      <div className="grid gap-4 lg:grid-cols-2">
        <div className="flex flex-col gap-2">
          <LabeledSelect
            id="opening-owned"
            label={m.openings_from_owned()}
            value={product?.kind === "owned" ? product.copyId : ""}
            onChange={(copyId) => {
              const copy = sealed.data?.find((s) => s.copyId === copyId);
              if (copy) void choose({ kind: "owned", copyId, itemId: copy.itemId, name: copy.name });
              else setProduct(null);
            }}
          >
            <option value="">{m.openings_choose_owned({ count: sealed.data?.length ?? 0 })}</option>
            {sealed.data?.map((s) => (
              <option key={s.copyId} value={s.copyId}>
                {s.name} ({s.quantity})
              </option>
            ))}
          </LabeledSelect>
          <Field
            id="opening-product"
            label={m.openings_or_product()}
            value={productQuery}
            onChange={(e) => setProductQuery(e.target.value)}
            placeholder={m.openings_product_placeholder()}
          />
          {products.data?.length ? (
            <ul className="flex max-h-40 flex-col gap-1 overflow-y-auto">
              {products.data.map((p) => (
                <li key={p.itemId}>
                  <button
                    type="button"
                    aria-pressed={product?.itemId === p.itemId && product.kind === "catalogue"}
                    onClick={() => void choose({ kind: "catalogue", itemId: p.itemId, name: p.name })}
                    className="w-full rounded-lg border border-zinc-200 px-3 py-1.5 text-left text-sm hover:bg-zinc-50 aria-pressed:border-amber-500 dark:border-zinc-800 dark:hover:bg-zinc-800"
                  >
                    {p.name}
                  </button>
                </li>
              ))}
            </ul>
          ) : null}
          {product ? (
            <p className="text-sm">
              {product.kind === "owned"
                ? m.openings_opening_owned({ name: product.name })
                : m.openings_opening({ name: product.name })}
            </p>
          ) : null}
        </div>
        <div className="grid grid-cols-1 gap-3 min-[480px]:grid-cols-2">
          <Field
            id="opening-place"
            label={m.openings_place()}
            value={place}
            maxLength={OPENING_LIMITS.placeMax}
            onChange={(e) => setPlace(e.target.value)}
            list="opening-places"
          />
          <datalist id="opening-places">
            {places.data?.map((p) => (
              <option key={p.place} value={p.place} />
            ))}
          </datalist>
          <Field
            id="opening-date"
            label={m.openings_date()}
            type="date"
            value={openedAt}
            max={new Date().toISOString().slice(0, 10)}
            onChange={(e) => setOpenedAt(e.target.value)}
          />
          <Field
            id="opening-price"
            label={m.openings_price()}
            inputMode="decimal"
            value={price}
            onChange={(e) => setPrice(e.target.value)}
            hint={product?.kind === "owned" ? m.openings_price_owned_hint() : undefined}
            error={priceOk ? null : m.openings_price_rule()}
          />
        </div>
      </div>
      <div className="flex flex-col gap-2">
        <Field
          id="opening-card-search"
          label={m.openings_add_pull()}
          value={cardQuery}
          onChange={(e) => setCardQuery(e.target.value)}
          placeholder={m.openings_card_placeholder()}
          autoComplete="off"
        />
        {cards.data?.length ? (
          <ul className="flex max-h-48 flex-col gap-1 overflow-y-auto" aria-label={m.openings_cards_found()}>
            {cards.data.map((c) => (
              <li key={c.id}>
                <button
                  type="button"
                  disabled={pulls.length >= OPENING_LIMITS.pullsMax}
                  onClick={() =>
                    setPulls([
                      ...pulls,
                      {
                        itemId: c.id,
                        name: c.name,
                        variants: c.variants,
                        variant: c.variants[0] ?? "normal",
                        quantity: 1,
                      },
                    ])
                  }
                  className="w-full rounded-lg border border-zinc-200 px-3 py-1.5 text-left text-sm hover:bg-zinc-50 dark:border-zinc-800 dark:hover:bg-zinc-800"
                >
                  {c.name}{" "}
                  <span className="text-zinc-600 dark:text-zinc-400">
                    · {c.setName}
                    {c.number ? ` · ${c.number}` : ""}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        ) : null}
      </div>
      {pulls.length ? (
        <ul
          className="flex flex-col divide-y divide-zinc-200 dark:divide-zinc-800"
          aria-label={m.openings_pulls({ count: pulls.length })}
        >
          {pulls.map((p, i) => (
            // biome-ignore lint/suspicious/noArrayIndexKey: the same card may be pulled twice; lines are known by position
            <li key={i} className="flex flex-wrap items-end gap-3 py-2">
              <span className="min-w-0 flex-1 basis-40 font-medium">{p.name}</span>
              <LabeledSelect
                id={`opening-pull-variant-${i}`}
                label={m.import_field_finish()}
                value={p.variant}
                onChange={(variant) => setPulls(pulls.map((x, j) => (j === i ? { ...x, variant } : x)))}
              >
                {p.variants.map((v) => (
                  <option key={v} value={v}>
                    {variantName(v)}
                  </option>
                ))}
              </LabeledSelect>
              <Field
                id={`opening-pull-quantity-${i}`}
                label={m.import_field_quantity()}
                type="number"
                min={1}
                max={OPENING_LIMITS.pullQuantityMax}
                value={p.quantity}
                className="w-24"
                onChange={(e) =>
                  setPulls(
                    pulls.map((x, j) =>
                      j === i
                        ? {
                            ...x,
                            quantity: Math.min(
                              OPENING_LIMITS.pullQuantityMax,
                              Math.max(1, Math.trunc(Number(e.target.value)) || 1),
                            ),
                          }
                        : x,
                    ),
                  )
                }
              />
              <Button variant="ghost" onClick={() => setPulls(pulls.filter((_, j) => j !== i))}>
                {m.openings_remove_pull()}
              </Button>
            </li>
          ))}
        </ul>
      ) : (
        <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.openings_no_pulls()}</p>
      )}
      {error ? <ErrorText>{error}</ErrorText> : null}
      <Button
        className="self-start"
        disabled={!product || !pulls.length || !priceOk}
        busy={create.isPending}
        onClick={submit}
      >
        {m.openings_save()}
      </Button>
    </Card>
  );
}
