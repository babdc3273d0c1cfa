import type { FastifyInstance, FastifyRequest } from "fastify";
import type { AppContext } from "../../context";
import type { UserTable } from "../../db/schema";
import { ApiError, conflict, notFound } from "../../http/errors";
import { newId, nowIso, parse } from "../../http/util";
import { requireUser } from "../../auth/session";
import { latestRates } from "../meta/service";
import { preferencesFromHeaders } from "../me/service";
import { currency as currencySchema, supportCostBody, supportCostPatch, supportPromptBody } from "@quorvel/domain";
import { costView, isActive, monthlyTotal, promptState, snoozeUntil, supportSummary } from "./service";

// Money decisions are for admins and owners; moderators look after content, not the books.
const COST_EDITORS = new Set(["admin", "owner"]);

function requireCostEditor(request: FastifyRequest): UserTable {
  const user = requireUser(request);
  if (!COST_EDITORS.has(user.role)) throw new ApiError(403, "forbidden", "staff only");
  return user;
}

export function supportRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;

  // Public: the costs page is readable without an account.
  app.get("/v1/support/costs", async (request) => {
    const q = request.query as { currency?: unknown };
    const asked = typeof q.currency === "string" ? q.currency : preferencesFromHeaders(request.headers).currency;
    const wanted = asked && currencySchema.safeParse(asked).success ? asked : "USD";
    const now = nowIso();
    const rows = (
      await db.selectFrom("support_costs").selectAll().orderBy("starts_at").orderBy("label").execute()
    ).filter((c) => isActive(c, now));
    const { perUsd } = await latestRates(db);
    return { items: rows.map(costView), total: monthlyTotal(rows, wanted, perUsd), period: "month", currency: wanted };
  });

  app.get("/v1/support/me", async (request) => supportSummary(db, requireUser(request).id));

  app.get("/v1/support/prompt", async (request) => promptState(db, requireUser(request).id));
  app.post("/v1/support/prompt", async (request) => {
    const user = requireUser(request);
    const { action } = parse(supportPromptBody, request.body);
    const now = nowIso();
    const snoozed = action === "never" ? null : snoozeUntil();
    await db
      .insertInto("support_prompts")
      .values({ user_id: user.id, dismissed_at: now, snoozed_until: snoozed, dismiss_count: 1 })
      .onConflict((oc) =>
        oc.column("user_id").doUpdateSet((eb) => ({
          dismissed_at: now,
          snoozed_until: snoozed,
          dismiss_count: eb("support_prompts.dismiss_count", "+", 1),
        })),
      )
      .execute();
    return promptState(db, user.id);
  });

  app.get("/v1/admin/support/costs", async (request) => {
    requireCostEditor(request);
    const rows = await db
      .selectFrom("support_costs")
      .selectAll()
      .orderBy("starts_at", "desc")
      .orderBy("label")
      .execute();
    const now = nowIso();
    return {
      items: rows.map((c) => ({
        ...costView(c),
        active: isActive(c, now),
        updatedAt: c.updated_at,
        updatedBy: c.updated_by,
      })),
    };
  });

  app.post("/v1/admin/support/costs", async (request, reply) => {
    const user = requireCostEditor(request);
    const body = parse(supportCostBody, request.body);
    const now = nowIso();
    const row = {
      id: newId(),
      ...body,
      note: body.note ?? null,
      starts_at: now,
      ends_at: null,
      created_at: now,
      updated_at: now,
      updated_by: user.id,
    };
    await db.insertInto("support_costs").values(row).execute();
    reply.status(201);
    return costView(row);
  });

  app.patch("/v1/admin/support/costs/:id", async (request) => {
    const user = requireCostEditor(request);
    const { id } = request.params as { id: string };
    const patch = parse(supportCostPatch, request.body);
    const row = await db.selectFrom("support_costs").selectAll().where("id", "=", id).executeTakeFirst();
    if (!row) throw notFound("no such cost");
    // An ended cost is history; a new bill is a new cost.
    if (row.ends_at !== null) throw conflict("the cost has ended");
    const next = { ...row, ...patch, updated_at: nowIso(), updated_by: user.id };
    await db
      .updateTable("support_costs")
      .set({ ...patch, updated_at: next.updated_at, updated_by: user.id })
      .where("id", "=", id)
      .execute();
    return costView(next);
  });

  app.post("/v1/admin/support/costs/:id/end", async (request) => {
    const user = requireCostEditor(request);
    const { id } = request.params as { id: string };
    const now = nowIso();
    const ended = await db
      .updateTable("support_costs")
      .set({ ends_at: now, updated_at: now, updated_by: user.id })
      .where("id", "=", id)
      .where("ends_at", "is", null)
      .executeTakeFirst();
    const row = await db.selectFrom("support_costs").selectAll().where("id", "=", id).executeTakeFirst();
    if (!row) throw notFound("no such cost");
    if (Number(ended.numUpdatedRows) !== 1) throw conflict("the cost has already ended");
    return costView(row);
  });
}
