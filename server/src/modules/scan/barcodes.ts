import { normalizeProductCode, type ProductCodeFormat } from "@quorvel/domain";
import type { DB } from "../../db/database";
import { ApiError, notFound } from "../../http/errors";
import { newId, nowIso } from "../../http/util";
import { itemView } from "../catalog/views";

/** Confirmations by other users that make a taught code as good as the catalogue's. */
export const BARCODE_CONFIRMATIONS_NEEDED = 2;

const notAProductCode = () =>
  new ApiError(400, "invalid_barcode", "not a product code: 8, 12 or 13 digits with a valid check digit");

/**
 * The forms under which one product code may be stored: the catalogue keeps 13 digits, so a
 * UPC-A code is also looked for with its leading 0, and a 13-digit code starting with 0 is
 * the same product as its 12-digit UPC-A form.
 */
function storedForms(code: string): string[] {
  return code.length === 12 ? [code, `0${code}`] : [code];
}

export class BarcodeRepository {
  constructor(private readonly db: DB) {}

  async lookup(userId: string, text: string) {
    const normalized = normalizeProductCode(text);
    if (!normalized) throw notAProductCode();
    const forms = storedForms(normalized.code);
    const catalogItems = await this.db
      .selectFrom("items")
      .selectAll()
      .where("barcode", "in", forms)
      .where("kind", "=", "sealed")
      .execute();
    const taught = await this.db
      .selectFrom("barcodes")
      .selectAll()
      .where("code", "=", normalized.code)
      .orderBy("created_at")
      .execute();
    const confirmations = taught.length
      ? await this.db
          .selectFrom("barcode_confirmations")
          .select(["barcode_id", "user_id"])
          .where(
            "barcode_id",
            "in",
            taught.map((t) => t.id),
          )
          .execute()
      : [];
    const taughtItems = taught.length
      ? await this.db
          .selectFrom("items")
          .selectAll()
          .where(
            "id",
            "in",
            taught.map((t) => t.item_id),
          )
          .execute()
      : [];
    const setNames = await this.setNames([...catalogItems, ...taughtItems].map((i) => i.set_id));
    const format: ProductCodeFormat = normalized.format;
    const matches = [
      ...catalogItems.map((item) => ({
        id: null,
        code: normalized.code,
        format,
        itemId: item.id,
        status: "catalog" as const,
        confirmations: 0,
        mine: false,
        product: itemView(item, setNames.get(item.set_id) ?? item.set_id),
      })),
      ...taught.flatMap((row) => {
        const item = taughtItems.find((i) => i.id === row.item_id);
        if (!item || catalogItems.some((c) => c.id === item.id)) return [];
        const confirmedBy = confirmations.filter((c) => c.barcode_id === row.id);
        return [
          {
            id: row.id,
            code: normalized.code,
            format,
            itemId: item.id,
            status: row.status,
            confirmations: confirmedBy.length,
            mine: row.user_id === userId || confirmedBy.some((c) => c.user_id === userId),
            product: itemView(item, setNames.get(item.set_id) ?? item.set_id),
          },
        ];
      }),
    ];
    // Codes the catalogue or several users vouch for come first.
    const rank = { catalog: 0, confirmed: 1, pending: 2 } as const;
    matches.sort((a, b) => rank[a.status] - rank[b.status] || b.confirmations - a.confirmations);
    return { code: normalized.code, format, matches };
  }

  /** Teaches a code for a sealed product; teaching the same pair again changes nothing. */
  async teach(userId: string, text: string, itemId: string) {
    const normalized = normalizeProductCode(text);
    if (!normalized) throw notAProductCode();
    const item = await this.db
      .selectFrom("items")
      .select(["id", "kind", "barcode"])
      .where("id", "=", itemId)
      .executeTakeFirst();
    if (!item) throw notFound("no such item");
    if (item.kind !== "sealed") throw new ApiError(400, "not_sealed", "barcodes belong to sealed products");
    if (item.barcode && storedForms(normalized.code).includes(item.barcode))
      throw new ApiError(409, "barcode_known", "the catalogue already has this barcode for this product");
    return this.db.transaction().execute(async (trx) => {
      const existing = await trx
        .selectFrom("barcodes")
        .selectAll()
        .where("code", "=", normalized.code)
        .where("item_id", "=", itemId)
        .executeTakeFirst();
      if (existing) return { id: existing.id, code: existing.code, itemId, status: existing.status };
      const row = {
        id: newId(),
        code: normalized.code,
        item_id: itemId,
        user_id: userId,
        status: "pending" as const,
        created_at: nowIso(),
      };
      await trx.insertInto("barcodes").values(row).execute();
      return { id: row.id, code: row.code, itemId, status: row.status };
    });
  }

  /** Another user vouches for a taught code; enough of them make it confirmed. */
  async confirm(userId: string, id: string) {
    return this.db.transaction().execute(async (trx) => {
      const row = await trx.selectFrom("barcodes").selectAll().where("id", "=", id).executeTakeFirst();
      if (!row) throw notFound("no such barcode");
      if (row.user_id === userId) throw new ApiError(403, "forbidden", "you cannot confirm a barcode you taught");
      await trx
        .insertInto("barcode_confirmations")
        .values({ barcode_id: id, user_id: userId, created_at: nowIso() })
        .onConflict((c) => c.columns(["barcode_id", "user_id"]).doNothing())
        .execute();
      const { count } = await trx
        .selectFrom("barcode_confirmations")
        .select((eb) => eb.fn.countAll<number>().as("count"))
        .where("barcode_id", "=", id)
        .executeTakeFirstOrThrow();
      const status = Number(count) >= BARCODE_CONFIRMATIONS_NEEDED ? "confirmed" : row.status;
      if (status !== row.status) await trx.updateTable("barcodes").set({ status }).where("id", "=", id).execute();
      return { id, code: row.code, itemId: row.item_id, status, confirmations: Number(count) };
    });
  }

  private async setNames(ids: string[]): Promise<Map<string, string>> {
    if (!ids.length) return new Map();
    const rows = await this.db
      .selectFrom("sets")
      .select(["id", "name"])
      .where("id", "in", [...new Set(ids)])
      .execute();
    return new Map(rows.map((r) => [r.id, r.name]));
  }
}
