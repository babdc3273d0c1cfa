import { z } from "zod";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { publicMeetupSpotList } from "@quorvel/domain";

const spotQuery = z.object({
  regionCode: z.string().trim().max(12).optional(),
  cityCode: z.string().trim().max(12).optional(),
});

/** Public meetup spots curated by staff: active ones, the preferred before the low-priority. */
export function meetupSpotRoutes(app: App, ctx: AppContext): void {
  app.get(
    "/v1/meetup-spots",
    { schema: { querystring: spotQuery, response: { 200: publicMeetupSpotList } } },
    async (request) => {
      let query = ctx.db.selectFrom("public_meetup_spots").selectAll().where("active", "=", 1);
      if (request.query.cityCode) query = query.where("city_code", "=", request.query.cityCode);
      if (request.query.regionCode) query = query.where("region_code", "=", request.query.regionCode);
      const rows = await query.orderBy("low_priority").orderBy("name").limit(500).execute();
      return {
        items: rows.map((r) => ({
          id: r.id,
          name: r.name,
          type: r.type,
          operator: r.operator,
          regionCode: r.region_code,
          provinceCode: r.province_code,
          cityCode: r.city_code,
          latitude: r.latitude,
          longitude: r.longitude,
          lowPriority: r.low_priority === 1,
        })),
      };
    },
  );
}
