import { z } from "zod";
import type { AppContext } from "../../context";
import type { OwnedRecordTableName } from "../../db/schema";
import type { App } from "../../http/schema";
import { requireUser, requireUsername } from "../../auth/session";
import { ownedList, ownedRecord } from "@quorvel/domain";
import { OwnedRepository } from "./owned-repository";

export interface OwnedResource {
  path: string;
  table: OwnedRecordTableName;
  schema: z.ZodType<Record<string, unknown> & { isDefault?: boolean }>;
  /** Most a user may keep, so one account cannot fill the database. */
  max: number;
  hasDefault: boolean;
  needsUsername: boolean;
}

const idParams = z.object({ id: z.string() });

/**
 * The list routes of a user's own records (addresses, payment methods, meetup spots,
 * alerts): list, create, replace, delete and, where it applies, choose the default.
 */
export function ownedRoutes(app: App, ctx: AppContext, res: OwnedResource): void {
  const who = res.needsUsername ? requireUsername : requireUser;
  const records = new OwnedRepository(ctx.db, res.table, res.max, res.hasDefault);
  const base = `/v1/me/${res.path}`;

  app.get(base, { schema: { response: { 200: ownedList } } }, async (request) => ({
    items: await records.list(who(request).id),
  }));

  app.post(
    base,
    { config: { access: who }, schema: { body: res.schema, response: { 201: ownedRecord } } },
    async (request, reply) => {
      const { isDefault, ...data } = request.body;
      const record = await records.create(who(request).id, data, isDefault);
      reply.status(201);
      return record;
    },
  );

  app.put(
    `${base}/:id`,
    { config: { access: who }, schema: { params: idParams, body: res.schema, response: { 200: ownedRecord } } },
    async (request) => {
      const { isDefault, ...data } = request.body;
      return records.replace(who(request).id, request.params.id, data, isDefault);
    },
  );

  app.delete(`${base}/:id`, { schema: { params: idParams } }, async (request, reply) => {
    await records.remove(who(request).id, request.params.id);
    return reply.status(204).send();
  });

  if (res.hasDefault) {
    app.post(`${base}/:id/default`, { schema: { params: idParams, response: { 200: ownedList } } }, async (request) => {
      const user = who(request);
      await records.makeDefault(user.id, request.params.id);
      return { items: await records.list(user.id) };
    });
  }
}
