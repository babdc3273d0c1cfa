import type { z } from "zod";
import {
  IMPORT_LIMITS,
  type ImportFormat,
  type ImportMapping,
  type importCreateBody,
  type importPreviewBody,
  type importRowPatch,
  type importRowsQuery,
} from "@quorvel/domain";
import type { DB } from "../../db/database";
import type { ImportRowTable, ImportTable } from "../../db/schema";
import { ApiError, conflict, notFound } from "../../http/errors";
import { decodeCursor, encodeCursor, json, newId, nowIso } from "../../http/util";
import { InventoryRepository } from "../inventory/repository";
import { undoEvents } from "../inventory/service";
import { parseTable } from "./csv";
import { detectFormat, proposeMapping } from "./layouts";
import { CatalogMatcher } from "./matcher";
import { ImportRepository, PROBLEM_STATUSES } from "./repository";
import { buildRow, FIELD_ERRORS, rowKeys, rowStatus } from "./rows";

const SAMPLE_ROWS = 5;

const isRowCursor = (v: unknown): v is { i: number } =>
  typeof v === "object" && v !== null && Number.isInteger((v as { i: unknown }).i);

const badFile = (code: string, message: string, details?: unknown) => new ApiError(400, code, message, details);

/** The table of a file, refused as a whole when it has no header or too many rows. */
function readFile(content: string) {
  const table = parseTable(content);
  if (!table.header.length) throw badFile("no_header", "the file has no header row");
  if (table.header.length > IMPORT_LIMITS.columnsMax)
    throw badFile("too_many_columns", `at most ${IMPORT_LIMITS.columnsMax} columns`);
  if (!table.rows.length) throw badFile("no_rows", "the file has a header but no rows");
  if (table.rows.length > IMPORT_LIMITS.rowsMax)
    throw badFile("too_many_rows", `at most ${IMPORT_LIMITS.rowsMax} rows per import`, { rows: table.rows.length });
  return table;
}

export class ImportService {
  private readonly repo: ImportRepository;
  private readonly inventory: InventoryRepository;

  constructor(private readonly db: DB) {
    this.repo = new ImportRepository(db);
    this.inventory = new InventoryRepository(db);
  }

  previewMapping(body: z.infer<typeof importPreviewBody>) {
    const table = readFile(body.content);
    const format = body.format === "auto" ? detectFormat(table.header) : body.format;
    return {
      format,
      delimiter: table.delimiter,
      repairedEncoding: table.repairedEncoding,
      headers: table.header,
      mapping: proposeMapping(table.header, format),
      sample: table.rows.slice(0, SAMPLE_ROWS).map((r) => r.cells),
      rowCount: table.rows.length,
    };
  }

  async create(userId: string, body: z.infer<typeof importCreateBody>) {
    const table = readFile(body.content);
    const format: Exclude<ImportFormat, "auto"> = body.format === "auto" ? detectFormat(table.header) : body.format;
    const mapping: ImportMapping = body.mapping ?? proposeMapping(table.header, format);
    for (const [field, column] of Object.entries(mapping))
      if (column !== null && column !== undefined && column >= table.header.length)
        throw badFile("validation_failed", "the mapping names a column the file does not have", {
          issues: [{ path: `mapping.${field}`, message: `at most column ${table.header.length - 1}` }],
        });
    if (mapping.name == null && mapping.number == null)
      throw badFile("validation_failed", "map a column to the card name or number", {
        issues: [{ path: "mapping.name", message: "required" }],
      });
    const id = newId();
    const matcher = await CatalogMatcher.load(
      this.db,
      table.rows.map((r) => rowKeys(r.cells, mapping)),
    );
    const rows = table.rows.map((r, idx) => buildRow(id, idx, r.line, r.cells, mapping, matcher));
    const record: ImportTable = {
      id,
      user_id: userId,
      filename: body.filename,
      format,
      currency: body.currency,
      status: "preview",
      mapping_json: JSON.stringify(mapping),
      row_count: rows.length,
      added_copies: 0,
      event_ids_json: null,
      created_at: nowIso(),
      committed_at: null,
      undone_at: null,
    };
    await this.db.transaction().execute((trx) => this.repo.insert(trx, record, rows));
    return this.detail(userId, id, { status: "all", limit: 50 });
  }

  private async recordView(db: DB, row: ImportTable) {
    const c = await this.repo.counts(db, row.id);
    return {
      id: row.id,
      filename: row.filename,
      format: row.format as ImportFormat,
      currency: row.currency,
      status: row.status as "preview" | "committed" | "undone",
      mapping: json<ImportMapping>(row.mapping_json, {}),
      counts: {
        total: row.row_count,
        matched: c.matched ?? 0,
        check: c.check ?? 0,
        unmatched: c.unmatched ?? 0,
        error: c.error ?? 0,
        skipped: c.skipped ?? 0,
      },
      addedCopies: row.added_copies,
      createdAt: row.created_at,
      committedAt: row.committed_at,
      undoneAt: row.undone_at,
    };
  }

  private async rowViews(rows: ImportRowTable[]) {
    const items = await this.repo.items(rows.map((r) => r.item_id).filter((i): i is string => !!i));
    return rows.map((r) => {
      const item = r.item_id ? items.get(r.item_id) : undefined;
      const errors = json<string[]>(r.errors_json, []);
      return {
        index: r.idx,
        line: r.line,
        cells: json<string[]>(r.cells_json, []),
        name: r.name,
        setLabel: r.set_label,
        number: r.number,
        quantity: r.quantity,
        condition: r.condition,
        language: r.language,
        variant: r.variant,
        price: r.price,
        status: r.status as "matched",
        confidence: r.confidence,
        message: errors[0] ?? r.match_note,
        itemId: r.item_id,
        itemName: item?.name ?? null,
        itemNumber: item?.number ?? null,
        itemSetName: item?.set_name ?? null,
        variants: item ? json<string[]>(item.variants, []) : [],
      };
    });
  }

  async detail(userId: string, id: string, q: z.infer<typeof importRowsQuery>) {
    const record = await this.repo.own(this.db, userId, id);
    const after = decodeCursor(q.cursor, isRowCursor)?.i ?? -1;
    const statuses = q.status === "all" ? null : q.status === "problems" ? PROBLEM_STATUSES : [q.status];
    const rows = await this.repo.rows(id, { statuses, afterIdx: after, limit: q.limit });
    const page = rows.slice(0, q.limit);
    return {
      ...(await this.recordView(this.db, record)),
      rows: {
        items: await this.rowViews(page),
        nextCursor: rows.length > q.limit ? encodeCursor({ i: page[page.length - 1]!.idx }) : null,
      },
    };
  }

  async patchRow(userId: string, id: string, index: number, patch: z.infer<typeof importRowPatch>) {
    const saved = await this.db.transaction().execute(async (trx) => {
      const record = await this.repo.own(trx, userId, id);
      if (record.status !== "preview") throw conflict("the import is already committed");
      const row = { ...(await this.repo.row(trx, id, index)) };
      let errors = json<string[]>(row.errors_json, []);
      if (patch.itemId !== undefined) {
        const item = await trx
          .selectFrom("items")
          .select(["id", "variants"])
          .where("id", "=", patch.itemId)
          .executeTakeFirst();
        if (!item) throw notFound("no such item");
        const variants = json<string[]>(item.variants, []);
        row.item_id = item.id;
        row.variant = variants.includes(row.variant ?? "") ? row.variant : (variants[0] ?? null);
        // The user chose the card: no doubt is left about it.
        row.confidence = 100;
        row.match_note = null;
        errors = errors.filter((e) => e !== "unknown_variant");
      }
      if (patch.variant !== undefined) {
        const item = row.item_id
          ? await trx.selectFrom("items").select("variants").where("id", "=", row.item_id).executeTakeFirst()
          : undefined;
        if (!item || !json<string[]>(item.variants, []).includes(patch.variant))
          throw new ApiError(400, "validation_failed", "this item has no such variant", {
            issues: [{ path: "variant", message: "unknown variant" }],
          });
        row.variant = patch.variant;
        errors = errors.filter((e) => e !== "unknown_variant");
      }
      for (const field of ["quantity", "price", "condition", "language"] as const) {
        if (patch[field] === undefined) continue;
        (row as Record<string, unknown>)[field] = patch[field];
        errors = errors.filter((e) => e !== FIELD_ERRORS[field]);
      }
      if (patch.quantity !== undefined && row.quantity === null) row.quantity = 1;
      row.errors_json = JSON.stringify(errors);
      // A skipped row stays skipped through other fixes until the user takes it back.
      if (patch.skip === true) row.status = "skipped";
      else if (patch.skip === false || row.status !== "skipped") row.status = rowStatus(row);
      await this.repo.saveRow(trx, row);
      return row;
    });
    return (await this.rowViews([saved]))[0]!;
  }

  /**
   * Adds every matched row through the inventory's own add path, all in one transaction.
   * A committed import answers the same again; rows left unmatched block the commit unless
   * the user chose to leave them out.
   */
  async commit(userId: string, id: string, skipUnmatched: boolean) {
    await this.db.transaction().execute(async (trx) => {
      const record = await this.repo.own(trx, userId, id);
      if (record.status === "committed") return;
      if (record.status !== "preview") throw conflict("the import was undone");
      const counts = await this.repo.counts(trx, id);
      const open = (counts.unmatched ?? 0) + (counts.error ?? 0);
      if (open > 0 && !skipUnmatched)
        throw new ApiError(409, "rows_need_attention", "some rows are unmatched or have errors", {
          unmatched: counts.unmatched ?? 0,
          error: counts.error ?? 0,
        });
      const eventIds: string[] = [];
      let added = 0;
      for (const row of await this.repo.committable(trx, id)) {
        const result = await this.inventory.add(trx, userId, {
          itemId: row.item_id!,
          variant: row.variant!,
          quantity: row.quantity ?? 1,
          ...(row.condition ? { condition: row.condition as "NM" } : {}),
          ...(row.language ? { language: row.language as "en" } : {}),
          acquiredHow: row.price !== null ? "purchase" : "unknown",
          acquiredAt: row.acquired_at,
          purchasePrice: row.price,
          purchaseCurrency: row.price !== null ? (record.currency as "PHP") : null,
        });
        eventIds.push(result.eventId);
        added += row.quantity ?? 1;
      }
      await this.repo.update(trx, id, {
        status: "committed",
        added_copies: added,
        event_ids_json: JSON.stringify(eventIds),
        committed_at: nowIso(),
      });
    });
    return this.detail(userId, id, { status: "problems", limit: 50 });
  }

  /** Takes every copy the import added back out, unless one of them changed since. */
  async undo(userId: string, id: string) {
    await this.db.transaction().execute(async (trx) => {
      const record = await this.repo.own(trx, userId, id);
      if (record.status !== "committed") throw conflict("only a committed import can be undone");
      const eventIds = json<string[]>(record.event_ids_json, []);
      try {
        if (eventIds.length) await undoEvents(trx, userId, eventIds);
      } catch (e) {
        // Copies the user already took back one by one leave nothing to undo here.
        if (!(e instanceof ApiError && e.status === 404)) throw e;
      }
      await this.repo.update(trx, id, { status: "undone", undone_at: nowIso() });
    });
    return this.recordView(this.db, await this.repo.own(this.db, userId, id));
  }

  async undoable(userId: string) {
    const rows = await this.repo.undoable(userId);
    return { items: await Promise.all(rows.map((r) => this.recordView(this.db, r))) };
  }
}
