// What the panel takes from the assistant service object that its host builds.
import type { AssistantService } from "../service/assistantService";

export type PanelService = Pick<
  AssistantService,
  | "locale"
  | "models"
  | "quickPrompts"
  | "maxAttachmentSize"
  | "acceptedFileTypes"
  | "emptyTitle"
  | "emptyDescription"
  | "chatStream"
  | "transcribe"
  | "speak"
  | "onNavigate"
> &
  // The whole-answer chat carries approval decisions; the declarations go with every request.
  Partial<Pick<AssistantService, "chat" | "clientTools">>;

export type { QuickPrompt } from "../service/assistantService";
export type {
  AttachmentPayload,
  ChatReply,
  ChatRequest,
  ChatStreamEvent as StreamEvent,
  ApprovalDecision,
  ClientToolCall,
  ClientToolResult,
  AssistantMode as Mode,
  EffortLevel as Effort,
  ModelInfo,
} from "../service/types";
export { EFFORT_LEVELS as EFFORTS } from "../service/types";

export const MODES = ["info", "plan", "agent", "bypass"] as const;
