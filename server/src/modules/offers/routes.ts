import type { FastifyInstance, FastifyReply, FastifyRequest } from "fastify";
import type { AppContext } from "../../context";
import type { OfferTable } from "../../db/schema";
import { ApiError } from "../../http/errors";
import { decodeCursor, encodeCursor, newId, nowIso, parse } from "../../http/util";
import { requireUser, requireUsername } from "../../auth/session";
import { likeContains } from "../../db/like";
import { normalizeName } from "../catalog/text";
import { buildLines, offerAsInput, offerColumns, offerLines, offerViews, visibleOffer } from "./service";
import {
  boardQuery,
  closeOfferInput,
  myOffersQuery,
  offerInput,
  offerPatch,
  singleOfferInput,
  type OfferKind,
} from "@quorvel/domain";

const isPageCursor = (v: unknown): v is { t: string; id: string } =>
  typeof v === "object" &&
  v !== null &&
  typeof (v as { t: unknown }).t === "string" &&
  typeof (v as { id: unknown }).id === "string";

/** Whether the request sent the key at all: an edit changes only the fields it names. */
const named = (body: unknown, key: string) => typeof body === "object" && body !== null && Object.hasOwn(body, key);

// Sold or closed offers are records of what happened; changing them would rewrite the past.
const offerNotActive = () => new ApiError(409, "conflict", "offer_not_active");
// Anyone can see an active offer, so saying whose it is gives nothing away.
const notYours = () => new ApiError(403, "forbidden", "only the seller can change this offer");

/**
 * The board's offers and bundles. A single offer sells copies of one lot at `amount` each; a
 * bundle sells all its lines together for `amount`. Reading is open to everyone, writing
 * needs a user with a public name, and only the seller may change an offer.
 */
export function offerRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const viewer = (request: FastifyRequest) => request.auth?.user.id ?? null;

  const one = async (row: OfferTable) => (await offerViews(db, [row]))[0];

  const page = async (rows: OfferTable[], limit: number) => {
    const last = rows.length > limit ? rows[limit - 1] : null;
    return {
      items: await offerViews(db, rows.slice(0, limit)),
      nextCursor: last ? encodeCursor({ t: last.created_at, id: last.id }) : null,
    };
  };

  app.get("/v1/offers", async (request) => {
    const q = parse(boardQuery, request.query);
    const after = decodeCursor(q.cursor, isPageCursor);
    let query = db.selectFrom("offers").selectAll().where("status", "=", "active");
    const me = viewer(request);
    if (me) {
      // A block works both ways on the board: neither side sees the other's offers.
      query = query
        .where("user_id", "not in", db.selectFrom("blocks").select("blocked_user_id").where("user_id", "=", me))
        .where("user_id", "not in", db.selectFrom("blocks").select("user_id").where("blocked_user_id", "=", me));
    }
    if (q.q) query = query.where(likeContains("title_norm", normalizeName(q.q)));
    if (q.kind) query = query.where("kind", "=", q.kind);
    if (q.format) query = query.where("sale_format", "=", q.format);
    if (after)
      query = query.where((eb) =>
        eb.or([eb("created_at", "<", after.t), eb.and([eb("created_at", "=", after.t), eb("id", "<", after.id)])]),
      );
    const rows = await query
      .orderBy("created_at", "desc")
      .orderBy("id", "desc")
      .limit(q.limit + 1)
      .execute();
    return page(rows, q.limit);
  });

  app.get("/v1/me/offers", async (request) => {
    // Reading one's own list needs no public name: without one it is simply empty.
    const user = requireUser(request);
    const q = parse(myOffersQuery, request.query);
    const after = decodeCursor(q.cursor, isPageCursor);
    // Hidden offers stay in the seller's closed tab, so that they can see what moderation took down.
    const statuses = q.tab === "active" ? ["active"] : ["closed", "sold", "hidden"];
    let query = db.selectFrom("offers").selectAll().where("user_id", "=", user.id).where("status", "in", statuses);
    if (after)
      query = query.where((eb) =>
        eb.or([eb("created_at", "<", after.t), eb.and([eb("created_at", "=", after.t), eb("id", "<", after.id)])]),
      );
    const rows = await query
      .orderBy("created_at", "desc")
      .orderBy("id", "desc")
      .limit(q.limit + 1)
      .execute();
    return page(rows, q.limit);
  });

  const create = (kind: OfferKind) => async (request: FastifyRequest, reply: FastifyReply) => {
    const user = requireUsername(request);
    const input = parse(kind === "single" ? singleOfferInput : offerInput, request.body);
    const row = await db.transaction().execute(async (trx) => {
      const id = newId();
      const lines = await buildLines(trx, user.id, id, input.lines);
      const now = nowIso();
      const offer: OfferTable = {
        id,
        user_id: user.id,
        kind,
        status: "active",
        ...offerColumns(input),
        close_reason: null,
        created_at: now,
        updated_at: now,
        closed_at: null,
      };
      await trx.insertInto("offers").values(offer).execute();
      await trx.insertInto("offer_lines").values(lines).execute();
      return offer;
    });
    reply.status(201);
    return one(row);
  };
  app.post("/v1/offers", create("single"));
  app.post("/v1/bundles", create("bundle"));

  const edit = (kind?: OfferKind) => async (request: FastifyRequest) => {
    const user = requireUsername(request);
    const { id } = request.params as { id: string };
    const patch = parse(offerPatch, request.body);
    const row = await db.transaction().execute(async (trx) => {
      const current = await visibleOffer(trx, id, user.id, kind);
      if (current.user_id !== user.id) throw notYours();
      if (current.status !== "active") throw offerNotActive();
      const lines = await offerLines(trx, id);
      const merged = offerAsInput(current, lines);
      for (const [key, value] of Object.entries(patch)) if (named(request.body, key)) merged[key] = value;
      const input = parse(current.kind === "single" ? singleOfferInput : offerInput, merged);
      if (named(request.body, "lines")) {
        const next = await buildLines(trx, user.id, id, input.lines);
        await trx.deleteFrom("offer_lines").where("offer_id", "=", id).execute();
        await trx.insertInto("offer_lines").values(next).execute();
      }
      const updated: OfferTable = { ...current, ...offerColumns(input), updated_at: nowIso() };
      const { id: _id, user_id: _user, kind: _kind, created_at: _created, ...changes } = updated;
      await trx.updateTable("offers").set(changes).where("id", "=", id).execute();
      return updated;
    });
    return one(row);
  };
  app.patch("/v1/offers/:id", edit());
  app.patch("/v1/bundles/:id", edit("bundle"));

  app.get("/v1/offers/:id", async (request) => {
    const { id } = request.params as { id: string };
    return one(await visibleOffer(db, id, viewer(request)));
  });

  // Deleting keeps the row (deals will refer to it) but removes the offer from every reader.
  app.delete("/v1/offers/:id", async (request) => {
    const user = requireUsername(request);
    const { id } = request.params as { id: string };
    const current = await visibleOffer(db, id, user.id);
    if (current.user_id !== user.id) throw notYours();
    const now = nowIso();
    await db
      .updateTable("offers")
      .set({ status: "deleted", updated_at: now, closed_at: current.closed_at ?? now })
      .where("id", "=", id)
      .execute();
    return { id, deleted: true };
  });

  app.post("/v1/offers/:id/close", async (request) => {
    const user = requireUsername(request);
    const { id } = request.params as { id: string };
    const { reason } = parse(closeOfferInput, request.body);
    const current = await visibleOffer(db, id, user.id);
    if (current.user_id !== user.id) throw notYours();
    if (current.status !== "active") throw offerNotActive();
    const now = nowIso();
    const closed: OfferTable = {
      ...current,
      status: "closed",
      close_reason: reason || null,
      closed_at: now,
      updated_at: now,
    };
    await db
      .updateTable("offers")
      .set({ status: closed.status, close_reason: closed.close_reason, closed_at: now, updated_at: now })
      .where("id", "=", id)
      .where("status", "=", "active")
      .execute();
    return one(closed);
  });
}
