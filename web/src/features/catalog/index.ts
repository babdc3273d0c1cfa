// What other features show of the catalogue.
export { variantName } from "./components";
