// The names of the trading codes, for the other screens that write offers.
export { deliveryName, paymentName, shippingPayerName } from "./format";
