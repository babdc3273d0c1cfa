import { z } from "zod";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { cityList, provinceList, psgc, regionList } from "@quorvel/domain";
import { listCities, listProvinces, listRegions } from "./repository";

const provincesQuery = z.object({ region: psgc.optional() });
const citiesQuery = z.object({
  region: psgc.optional(),
  province: psgc.optional(),
  q: z.string().trim().max(60).optional(),
});

/** Philippine regions, provinces and cities by their PSGC codes, for address and region pickers. */
export function locationRoutes(app: App, { db }: AppContext): void {
  app.get("/v1/locations/regions", { schema: { response: { 200: regionList } } }, async () => ({
    items: await listRegions(db),
  }));

  app.get(
    "/v1/locations/provinces",
    { schema: { querystring: provincesQuery, response: { 200: provinceList } } },
    async (request) => ({ items: await listProvinces(db, request.query) }),
  );

  app.get(
    "/v1/locations/cities",
    { schema: { querystring: citiesQuery, response: { 200: cityList } } },
    async (request) => ({ items: await listCities(db, request.query) }),
  );
}
