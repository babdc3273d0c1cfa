// The names of the trading codes, for the other screens that write offers.
export { deliveryName, paymentName, shippingPayerName } from "./format";
// The seller's photo tools, for the screens that edit offers.
export { PhotoManager } from "./offer-photos";
// Trades proposed inside a conversation, for the chat thread.
export { ProposalInThread, ProposeTradeButton } from "./trade-in-chat";
// The sale format part of the offer and bundle forms.
export { SaleFormatFields } from "./sale-format/sale-format-fields";
export { emptySaleDraft, saleBodyOf, saleDraftOf, saleIssueText, type SaleDraft } from "./sale-format/form-model";
