// Editing a single offer, for the offer page; loaded when the seller opens it.
export { EditOfferDialog } from "./offer-edit-dialog";
