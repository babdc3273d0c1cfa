import type { DB } from "../../db/database";
import { VersionedMemo } from "../../db/versioned-memo";
import { catalogueVersion } from "../meta/service";
import { collectionVersion } from "./repository";

// Answers kept across all users; each user's screens ask for only a few different pages.
const ANSWERS_KEPT = 5_000;

/**
 * Answers read from a user's whole collection (My cards' pages, its facets), kept until the
 * collection changes or a catalogue feed runs: the screens that show them are opened again
 * and again while nothing changed, and reading and valuing every lot each time is the most
 * expensive read the server has.
 */
export class CollectionMemo {
  private readonly memo = new VersionedMemo<unknown>(ANSWERS_KEPT);

  constructor(private readonly db: DB) {}

  async get<V>(userId: string, key: string, compute: () => Promise<V>): Promise<V> {
    const version = `${await collectionVersion(this.db, userId)}|${await catalogueVersion(this.db)}`;
    return this.memo.get(`${userId}|${key}`, version, compute) as Promise<V>;
  }
}
