// What other features show of the catalogue.
export { useMoney, variantName } from "./components";
