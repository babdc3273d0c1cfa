import crypto from "node:crypto";

// One open fixed-price offer of a single near-mint copy, as rows for the offers and offer
// lines tables: the benchmarks write thousands of them straight to the database, since making
// them through the routes would take longer than the measurement.
export function openOfferRows(o: {
  sellerId: string;
  itemId: string;
  variant: string;
  title: string;
  amount: number;
  at: string;
}) {
  const id = crypto.randomUUID();
  return {
    offer: {
      id,
      user_id: o.sellerId,
      kind: "single",
      status: "active",
      title: o.title,
      title_norm: o.title.toLowerCase(),
      description: null,
      amount: o.amount,
      currency: "PHP",
      sale_format: "fixed",
      sale_json: '{"format":"fixed"}',
      delivery: "both",
      shipping_paid_by: null,
      payment_tags: "[]",
      region_code: null,
      province_code: null,
      city_code: null,
      meetup_spots: null,
      close_reason: null,
      created_at: o.at,
      updated_at: o.at,
      closed_at: null,
      listed_at: o.at,
      bumped_at: null,
      relist_count: 0,
      sold_at: null,
    },
    line: {
      id: crypto.randomUUID(),
      offer_id: id,
      position: 0,
      copy_id: crypto.randomUUID(),
      item_id: o.itemId,
      variant: o.variant,
      language: "en",
      condition: "NM",
      sealed_condition: null,
      grader: null,
      grade: null,
      quantity: 1,
    },
  };
}
