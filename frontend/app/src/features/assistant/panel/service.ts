// What the panel needs from the assistant service: the streamed chat, the model list, the
// quick prompts and page navigation. The host builds it for the interface language.
import type {
  ActionRequest,
  AssistantQuestion,
  AttachmentMeta,
  ChatMessage,
  ContextTag,
  TokenUsage,
  ToolCallRecord,
} from "../conversations/types";

export type Mode = "info" | "plan" | "agent" | "bypass";
export type Effort = "low" | "medium" | "high" | "max";
export const MODES: readonly Mode[] = ["info", "plan", "agent", "bypass"];
export const EFFORTS: readonly Effort[] = ["low", "medium", "high", "max"];

export interface ModelInfo {
  id: string;
  name: string;
  version?: string;
  description?: string;
  efforts?: Effort[];
}

export interface AttachmentPayload extends AttachmentMeta {
  dataBase64: string;
}

export interface ChatRequest {
  messages: ChatMessage[];
  context?: string;
  locale: string;
  mode: Mode;
  effort: Effort;
  reasoning: boolean;
  attachments?: AttachmentPayload[];
  contextTags?: ContextTag[];
  model?: string;
  questionAnswer?: { questionId: string; answer: string };
}

export interface ClientToolCall {
  id: string;
  name: string;
  arguments?: string;
}

export interface ChatReply {
  reply?: string;
  reasoning?: string;
  reasoningDurationMs?: number;
  usage?: TokenUsage;
  toolCalls?: ToolCallRecord[];
  pendingClientCalls?: ClientToolCall[];
  continuation?: string;
  actionRequest?: ActionRequest;
  actionResult?: unknown;
  stepUp?: unknown;
  question?: AssistantQuestion;
  navigateTo?: string;
  navigateLabel?: string;
}

export type StreamEvent =
  | { type: "delta"; text: string }
  | { type: "tool"; status: string; name: string; id?: string; error?: string }
  | { type: "client_tool_call"; id: string; name: string; arguments?: string }
  | ({ type: "done" } & ChatReply)
  | { type: "error"; error: string };

export interface QuickPrompt {
  id: string;
  text: string;
}

export interface PanelService {
  locale: string;
  models: ModelInfo[] | null;
  quickPrompts: QuickPrompt[];
  maxAttachmentSize: number;
  acceptedFileTypes: string;
  emptyTitle: string;
  emptyDescription: string;
  chatStream(request: ChatRequest, signal: AbortSignal, onEvent: (event: StreamEvent) => void): Promise<void>;
  onNavigate(path: string): void;
}

export const MAX_ATTACHMENT_BYTES = 2_097_152;
export const ACCEPTED_FILE_TYPES = "image/png,image/jpeg,image/webp";
