// What a message shows inside its bubble, one component per kind, so that a new kind of
// message is a new component here and not a change to the bubble.
import type { ChatMessage } from "../api";
import { CardList } from "./card-list";
import { PaymentDetails } from "./payment-details";
import { PhotoGrid } from "./photo-grid";

export function MessageContent({ message }: { message: ChatMessage }) {
  return (
    <>
      {message.kind === "photos" && message.photos.length ? (
        <PhotoGrid conversationId={message.conversationId} photos={message.photos} />
      ) : null}
      {message.body ? <p className="break-words whitespace-pre-wrap">{message.body}</p> : null}
      {message.cards.length ? <CardList cards={message.cards} /> : null}
      {message.kind === "payment_qr" && message.paymentQr ? <PaymentDetails payment={message.paymentQr} /> : null}
    </>
  );
}
