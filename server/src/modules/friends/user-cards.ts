import type { Kysely, Transaction } from "kysely";
import type { Relation, UserCard } from "@quorvel/domain";
import type { Database } from "../../db/schema";
import { canSee } from "./relations";

type Db = Kysely<Database> | Transaction<Database>;

export interface UserRow {
  id: string;
  username: string;
  display_name: string;
  visibility: string;
  region_code: string | null;
  province_code: string | null;
  city_code: string | null;
  created_at: string;
}

/** Users that others can find: a chosen username, not leaving, not banned or suspended now. */
export function findableUsers(db: Db, now = new Date().toISOString()) {
  return db
    .selectFrom("users")
    .innerJoin("profiles", "profiles.user_id", "users.id")
    .select([
      "users.id",
      "users.username",
      "profiles.display_name",
      "profiles.visibility",
      "profiles.region_code",
      "profiles.province_code",
      "profiles.city_code",
      "users.created_at",
    ])
    .where("users.username", "is not", null)
    .where("users.deletion_scheduled_at", "is", null)
    .where((eb) =>
      eb.or([
        eb("users.restriction_kind", "is", null),
        eb.and([eb("users.restriction_kind", "=", "suspension"), eb("users.restriction_until", "<=", now)]),
      ]),
    );
}

export async function userByUsername(db: Db, username: string): Promise<UserRow | undefined> {
  return (await findableUsers(db).where("users.username", "=", username.toLowerCase()).executeTakeFirst()) as
    | UserRow
    | undefined;
}

export async function usersByIds(db: Db, ids: readonly string[]): Promise<UserRow[]> {
  if (!ids.length) return [];
  return (await findableUsers(db)
    .where("users.id", "in", [...new Set(ids)])
    .execute()) as UserRow[];
}

/** The names of the places of these users, most precise first ("Quezon City, Metro Manila"). */
async function placeNames(db: Db, rows: readonly UserRow[]): Promise<Map<string, string>> {
  const cityCodes = [...new Set(rows.flatMap((r) => (r.city_code ? [r.city_code] : [])))];
  const provinceCodes = [...new Set(rows.flatMap((r) => (r.province_code ? [r.province_code] : [])))];
  const regionCodes = [...new Set(rows.flatMap((r) => (r.region_code ? [r.region_code] : [])))];
  const [cities, provinces, regions] = await Promise.all([
    cityCodes.length ? db.selectFrom("cities").select(["code", "name"]).where("code", "in", cityCodes).execute() : [],
    provinceCodes.length
      ? db.selectFrom("provinces").select(["code", "name"]).where("code", "in", provinceCodes).execute()
      : [],
    regionCodes.length
      ? db.selectFrom("regions").select(["code", "name"]).where("code", "in", regionCodes).execute()
      : [],
  ]);
  const name = (list: { code: string; name: string }[], code: string | null) =>
    code ? list.find((x) => x.code === code)?.name : undefined;
  return new Map(
    rows.map((r) => {
      const parts = [
        name(cities, r.city_code),
        name(provinces, r.province_code) ?? name(regions, r.region_code),
      ].filter((p): p is string => !!p);
      return [r.id, parts.join(", ")];
    }),
  );
}

/** Cards of users for lists; the place only where the profile is open to the viewer. */
export async function userCards(
  db: Db,
  rows: readonly UserRow[],
  relationOf: (row: UserRow) => Relation,
): Promise<Map<string, UserCard>> {
  const places = await placeNames(db, rows);
  return new Map(
    rows.map((r) => [
      r.id,
      {
        username: r.username,
        displayName: r.display_name,
        place: canSee(r.visibility, relationOf(r)) ? places.get(r.id) || null : null,
      },
    ]),
  );
}
