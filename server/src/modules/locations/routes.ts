import type { FastifyInstance } from "fastify";
import { z } from "zod";
import type { AppContext } from "../../context";
import { parse } from "../../http/util";
import { likeContains } from "../../db/like";
import { psgc } from "@quorvel/domain";

const provincesQuery = z.object({ region: psgc.optional() });
const citiesQuery = z.object({
  region: psgc.optional(),
  province: psgc.optional(),
  q: z.string().trim().max(60).optional(),
});

/** Philippine regions, provinces and cities by their PSGC codes, for address and region pickers. */
export function locationRoutes(app: FastifyInstance, { db }: AppContext): void {
  app.get("/v1/locations/regions", async () => {
    const rows = await db.selectFrom("regions").selectAll().orderBy("code").execute();
    return { items: rows.map((r) => ({ code: r.code, name: r.name, designation: r.designation })) };
  });

  app.get("/v1/locations/provinces", async (request) => {
    const q = parse(provincesQuery, request.query);
    let query = db.selectFrom("provinces").selectAll().orderBy("name");
    if (q.region) query = query.where("region_code", "=", q.region);
    const rows = await query.execute();
    return { items: rows.map((p) => ({ code: p.code, name: p.name, regionCode: p.region_code })) };
  });

  app.get("/v1/locations/cities", async (request) => {
    const q = parse(citiesQuery, request.query);
    let query = db.selectFrom("cities").selectAll().orderBy("name");
    if (q.region) query = query.where("region_code", "=", q.region);
    if (q.province) query = query.where("province_code", "=", q.province);
    if (q.q) query = query.where(likeContains("name", q.q));
    const rows = await query.execute();
    return {
      items: rows.map((c) => ({
        code: c.code,
        name: c.name,
        provinceCode: c.province_code,
        regionCode: c.region_code,
      })),
    };
  });
}
