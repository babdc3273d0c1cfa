// The regions, provinces and cities a user or an offer can name; they never change while the app runs.
import { queryOptions } from "@tanstack/react-query";
import { api, unwrap } from "@/lib/api/client";
import type { Revived } from "@/lib/api/revived";
import type { cityList, provinceList, regionList } from "@quorvel/domain";

export const regionsQueryOptions = queryOptions({
  queryKey: ["locations", "regions"],
  queryFn: async () => unwrap(await api.locations.regions.get<Revived<typeof regionList>>()).items,
  staleTime: Infinity,
});
export const provincesQueryOptions = (region: string | null) =>
  queryOptions({
    queryKey: ["locations", "provinces", region],
    queryFn: async () =>
      unwrap(await api.locations.provinces.get<Revived<typeof provinceList>>({ query: { region } })).items,
    enabled: !!region,
    staleTime: Infinity,
  });
export const citiesQueryOptions = (region: string | null, province: string | null) =>
  queryOptions({
    queryKey: ["locations", "cities", region, province],
    queryFn: async () =>
      unwrap(await api.locations.cities.get<Revived<typeof cityList>>({ query: { region, province } })).items,
    enabled: !!region,
    staleTime: Infinity,
  });
