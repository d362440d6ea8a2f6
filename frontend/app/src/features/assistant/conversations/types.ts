// The stored conversation records of the assistant panel. A message keeps every field the
// service gave it, so that it goes back to the service as it stands.

export interface ContextTag {
  id: string;
  label: string;
  type: "manual";
}

export interface AttachmentMeta {
  name: string;
  size: number;
  type: string;
}

export interface TokenUsage {
  promptTokens: number;
  completionTokens: number;
  contextPromptTokens?: number;
}

export interface ToolCallRecord {
  id: string;
  name: string;
  arguments?: string;
  result?: string;
  error?: string;
  durationMs?: number;
}

export interface ActionRequest {
  actionId: string;
  approvalToken: string;
  tool: string;
  arguments?: unknown;
  summary?: string;
  risk?: string;
  requiresStepUp?: boolean;
  requiredAcr?: string;
  expiresAt?: string;
}

export interface AssistantQuestion {
  id: string;
  text: string;
  suggestedAnswers?: string[];
}

export interface ChatMessage {
  role: "user" | "assistant";
  content: string;
  attachments?: AttachmentMeta[];
  contextTags?: ContextTag[];
  skillId?: string;
  reasoning?: string;
  reasoningDurationMs?: number;
  usage?: TokenUsage;
  toolCalls?: ToolCallRecord[];
  actionRequest?: ActionRequest;
  actionResult?: unknown;
  stepUp?: unknown;
  question?: AssistantQuestion;
  questionAnswered?: boolean;
}

export interface Conversation {
  id: string;
  title: string;
  messages: ChatMessage[];
  updatedAt: string;
}
