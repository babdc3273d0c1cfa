import { z } from "zod";
import { itemList } from "./common";

// Philippine regions, provinces and cities by their PSGC codes (/v1/locations).
export const region = z.object({ code: z.string(), name: z.string(), designation: z.string().nullable() });
export const province = z.object({ code: z.string(), name: z.string(), regionCode: z.string() });
export const city = z.object({
  code: z.string(),
  name: z.string(),
  provinceCode: z.string().nullable(),
  regionCode: z.string(),
});
export const regionList = itemList(region);
export const provinceList = itemList(province);
export const cityList = itemList(city);
export type Region = z.infer<typeof region>;
export type Province = z.infer<typeof province>;
export type City = z.infer<typeof city>;
