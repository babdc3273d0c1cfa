// The tables of message reactions and chat photos.

export interface MessageReactionTable {
  message_id: string;
  user_id: string;
  emoji: string;
  created_at: string;
}

export interface ChatPhotoTable {
  id: string;
  conversation_id: string;
  uploader_id: string;
  message_id: string | null;
  width: number;
  height: number;
  image: Buffer;
  thumb: Buffer;
  created_at: string;
}

declare module "../../db/schema" {
  interface Database {
    message_reactions: MessageReactionTable;
    chat_photos: ChatPhotoTable;
  }
}
