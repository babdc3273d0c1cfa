// The router reads each search value of the address as JSON when it can, so `?q=151` arrives as
// the number 151 and `?fb=true` as a boolean; text fields take such values back as the text the
// address shows.
export const asText = (value: unknown): unknown =>
  typeof value === "number" || typeof value === "boolean" ? String(value) : value;
