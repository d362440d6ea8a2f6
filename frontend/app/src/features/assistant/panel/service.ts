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
>;

export type { QuickPrompt } from "../service/assistantService";
export type {
  AttachmentPayload,
  ChatReply,
  ChatRequest,
  ChatStreamEvent as StreamEvent,
  AssistantMode as Mode,
  EffortLevel as Effort,
  ModelInfo,
} from "../service/types";
export { EFFORT_LEVELS as EFFORTS } from "../service/types";

export const MODES = ["info", "plan", "agent", "bypass"] as const;
