// What other features show of the catalogue.
export { PriceTag, useMoney, variantName } from "./components";
