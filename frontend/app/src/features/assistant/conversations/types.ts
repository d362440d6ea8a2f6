// The stored conversation records of the assistant panel. A message keeps every field the
// service gave it (the service's ChatMessage), so that it goes back to the service as it stands.
import type { ChatMessage } from "../service/types";

export type {
  ActionRequest,
  AssistantQuestion,
  AttachmentMeta,
  ChatMessage,
  ContextTag,
  TokenUsage,
  ToolCallRecord,
} from "../service/types";

export interface Conversation {
  id: string;
  title: string;
  messages: ChatMessage[];
  updatedAt: string;
}
