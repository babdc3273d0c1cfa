import type { DB } from "../../db/database";
import { likeContains } from "../../db/like";

export async function listRegions(db: DB) {
  const rows = await db.selectFrom("regions").selectAll().orderBy("code").execute();
  return rows.map((r) => ({ code: r.code, name: r.name, designation: r.designation }));
}

export async function listProvinces(db: DB, filter: { region?: string }) {
  let query = db.selectFrom("provinces").selectAll().orderBy("name");
  if (filter.region) query = query.where("region_code", "=", filter.region);
  const rows = await query.execute();
  return rows.map((p) => ({ code: p.code, name: p.name, regionCode: p.region_code }));
}

export async function listCities(db: DB, filter: { region?: string; province?: string; q?: string }) {
  let query = db.selectFrom("cities").selectAll().orderBy("name");
  if (filter.region) query = query.where("region_code", "=", filter.region);
  if (filter.province) query = query.where("province_code", "=", filter.province);
  if (filter.q) query = query.where(likeContains("name", filter.q));
  const rows = await query.execute();
  return rows.map((c) => ({ code: c.code, name: c.name, provinceCode: c.province_code, regionCode: c.region_code }));
}
