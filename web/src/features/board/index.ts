// The names of the trading codes, for the other screens that write offers.
export { deliveryName, paymentName, shippingPayerName } from "./format";
// The sale format part of the offer and bundle forms.
export { SaleFormatFields } from "./sale-format/sale-format-fields";
export { emptySaleDraft, saleBodyOf, saleDraftOf, saleIssueText, type SaleDraft } from "./sale-format/form-model";
