export { isOtherBundle } from "./update-prompt";
