import type { FastifyInstance, FastifyRequest } from "fastify";
import type { z } from "zod";
import type { AppContext } from "../../context";
import type { OwnedRecordTableName } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { json, newId, nowIso, parse } from "../../http/util";
import { requireUser, requireUsername } from "../../auth/session";

export interface OwnedResource {
  path: string;
  table: OwnedRecordTableName;
  schema: z.ZodType<Record<string, unknown>>;
  /** Most a user may keep, so one account cannot fill the database. */
  max: number;
  hasDefault: boolean;
  needsUsername: boolean;
  onChange?: (ctx: AppContext, userId: string) => void;
}

/**
 * The list routes of a user's own records (addresses, payment methods, meetup spots,
 * alerts): list, create, replace or patch, delete and, where it applies, choose the default.
 * Every query is bound to the signed-in user, so another user's id answers `not_found`.
 */
export function ownedRoutes(app: FastifyInstance, ctx: AppContext, res: OwnedResource): void {
  const { db } = ctx;
  const who = res.needsUsername ? requireUsername : requireUser;
  const view = (row: { id: string; data: string; is_default: number; created_at: string; updated_at: string }) => ({
    ...json<Record<string, unknown>>(row.data, {}),
    id: row.id,
    ...(res.hasDefault ? { isDefault: row.is_default === 1 } : {}),
    createdAt: row.created_at,
    updatedAt: row.updated_at,
  });
  const list = (userId: string) =>
    db
      .selectFrom(res.table)
      .selectAll()
      .where("user_id", "=", userId)
      .orderBy("is_default", "desc")
      .orderBy("created_at")
      .execute();

  app.get(`/v1/me/${res.path}`, async (request) => {
    const user = who(request);
    return { items: (await list(user.id)).map(view) };
  });

  app.post(`/v1/me/${res.path}`, async (request, reply) => {
    const user = who(request);
    const { isDefault, ...data } = parse(res.schema, request.body) as Record<string, unknown> & { isDefault?: boolean };
    const now = nowIso();
    const row = await db.transaction().execute(async (trx) => {
      const count = await trx
        .selectFrom(res.table)
        .select((eb) => eb.fn.countAll<number>().as("n"))
        .where("user_id", "=", user.id)
        .executeTakeFirstOrThrow();
      if (Number(count.n) >= res.max)
        throw new ApiError(409, `too_many_${res.table}`, `at most ${res.max} entries`, { limit: res.max });
      // The first entry becomes the default, so there is always one to prefill forms with.
      const makeDefault = res.hasDefault && (isDefault === true || Number(count.n) === 0);
      if (makeDefault) await trx.updateTable(res.table).set({ is_default: 0 }).where("user_id", "=", user.id).execute();
      const values = {
        id: newId(),
        user_id: user.id,
        data: JSON.stringify(data),
        is_default: makeDefault ? 1 : 0,
        created_at: now,
        updated_at: now,
      };
      await trx.insertInto(res.table).values(values).execute();
      return values;
    });
    res.onChange?.(ctx, user.id);
    reply.status(201);
    return view(row);
  });

  const replace = async (request: FastifyRequest) => {
    const user = who(request);
    const { id } = request.params as { id: string };
    const { isDefault, ...data } = parse(res.schema, request.body) as Record<string, unknown> & { isDefault?: boolean };
    const now = nowIso();
    const row = await db.transaction().execute(async (trx) => {
      const current = await trx
        .selectFrom(res.table)
        .selectAll()
        .where("id", "=", id)
        .where("user_id", "=", user.id)
        .executeTakeFirst();
      if (!current) throw notFound();
      if (res.hasDefault && isDefault === true)
        await trx.updateTable(res.table).set({ is_default: 0 }).where("user_id", "=", user.id).execute();
      const next = {
        ...current,
        data: JSON.stringify(data),
        is_default: res.hasDefault && isDefault === true ? 1 : current.is_default,
        updated_at: now,
      };
      await trx
        .updateTable(res.table)
        .set({ data: next.data, is_default: next.is_default, updated_at: now })
        .where("id", "=", id)
        .execute();
      return next;
    });
    res.onChange?.(ctx, user.id);
    return view(row);
  };
  app.put(`/v1/me/${res.path}/:id`, replace);

  app.delete(`/v1/me/${res.path}/:id`, async (request, reply) => {
    const user = who(request);
    const { id } = request.params as { id: string };
    await db.transaction().execute(async (trx) => {
      const current = await trx
        .selectFrom(res.table)
        .selectAll()
        .where("id", "=", id)
        .where("user_id", "=", user.id)
        .executeTakeFirst();
      if (!current) throw notFound();
      await trx.deleteFrom(res.table).where("id", "=", id).execute();
      // Removing the default hands the role to the oldest remaining entry.
      if (res.hasDefault && current.is_default === 1) {
        const next = await trx
          .selectFrom(res.table)
          .select("id")
          .where("user_id", "=", user.id)
          .orderBy("created_at")
          .executeTakeFirst();
        if (next) await trx.updateTable(res.table).set({ is_default: 1 }).where("id", "=", next.id).execute();
      }
    });
    res.onChange?.(ctx, user.id);
    return reply.status(204).send();
  });

  if (res.hasDefault) {
    app.post(`/v1/me/${res.path}/:id/default`, async (request) => {
      const user = who(request);
      const { id } = request.params as { id: string };
      await db.transaction().execute(async (trx) => {
        const current = await trx
          .selectFrom(res.table)
          .select("id")
          .where("id", "=", id)
          .where("user_id", "=", user.id)
          .executeTakeFirst();
        if (!current) throw notFound();
        await trx.updateTable(res.table).set({ is_default: 0 }).where("user_id", "=", user.id).execute();
        await trx.updateTable(res.table).set({ is_default: 1, updated_at: nowIso() }).where("id", "=", id).execute();
      });
      return { items: (await list(user.id)).map(view) };
    });
  }
}
