import { useQuery } from "@tanstack/react-query";
import { citiesQueryOptions, provincesQueryOptions, regionsQueryOptions } from "@/lib/places";
import { SelectField } from "@/components/ui/select-field";
import { m } from "@/paraglide/messages.js";

export type PlaceValue = { regionCode: string | null; provinceCode: string | null; cityCode: string | null };

/** Region, province and city pickers; choosing a wider area clears the narrower ones. */
export function PlacePicker({
  value,
  onChange,
  name,
}: {
  value: PlaceValue;
  onChange: (v: PlaceValue) => void;
  name: string;
}) {
  const regions = useQuery(regionsQueryOptions);
  const provinces = useQuery(provincesQueryOptions(value.regionCode));
  const cities = useQuery(citiesQueryOptions(value.regionCode, value.provinceCode));
  const none: [string, string] = ["", "—"];
  return (
    <div className="grid gap-3 sm:grid-cols-3">
      <SelectField
        name={`${name}-region`}
        label={m.settings_region_label()}
        value={value.regionCode ?? ""}
        options={[none, ...(regions.data ?? []).map((r): [string, string] => [r.code, r.name])]}
        onChange={(v) => onChange({ regionCode: v || null, provinceCode: null, cityCode: null })}
      />
      <SelectField
        name={`${name}-province`}
        label={m.settings_province_label()}
        value={value.provinceCode ?? ""}
        options={[none, ...(provinces.data ?? []).map((r): [string, string] => [r.code, r.name])]}
        onChange={(v) => onChange({ ...value, provinceCode: v || null, cityCode: null })}
      />
      <SelectField
        name={`${name}-city`}
        label={m.settings_city_label()}
        value={value.cityCode ?? ""}
        options={[none, ...(cities.data ?? []).map((r): [string, string] => [r.code, r.name])]}
        onChange={(v) => onChange({ ...value, cityCode: v || null })}
      />
    </div>
  );
}
