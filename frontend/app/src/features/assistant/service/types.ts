// The records the assistant exchanges with the maker's web service ("/api/v1/ai/..."). Absent
// values are left out of the JSON, never sent as null.

export type AssistantMode = "info" | "plan" | "agent" | "bypass";
export type EffortLevel = "low" | "medium" | "high" | "max";
export const EFFORT_LEVELS: readonly EffortLevel[] = ["low", "medium", "high", "max"];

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
  arguments: unknown;
  summary: string;
  risk: "low" | "medium" | "high" | "critical";
  requiresStepUp?: boolean;
  requiredAcr?: string;
  expiresAt?: string;
}

export interface StepUpChallenge {
  challengeId: string;
  availableMethods: string[];
  requiredAcr?: string;
  expiresIn?: number;
}

export interface AssistantQuestion {
  id: string;
  text: string;
  suggestedAnswers?: string[];
}

export interface AttachmentMeta {
  name: string;
  size: number;
  type: string;
}

export interface AttachmentPayload extends AttachmentMeta {
  /** The file's bytes in standard Base64, without a data-URL prefix. */
  dataBase64: string;
}

export interface ContextTag {
  id: string;
  label: string;
  type: "manual";
}

/** One stored message of a conversation; every stored field goes back to the service as it is. */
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
  stepUp?: StepUpChallenge;
  question?: AssistantQuestion;
  questionAnswered?: boolean;
}

export interface ClientToolDeclaration {
  name: string;
  description: string;
  parameters: {
    type: "object";
    properties: Record<string, unknown>;
    required: string[];
    additionalProperties: false;
  };
  kind: "read" | "write";
  risk: "low" | "medium" | "critical";
  requiresApproval?: true;
}

export interface ClientToolCall {
  id: string;
  name: string;
  /** A JSON text of the arguments object; empty or blank means no arguments. */
  arguments: string;
}

export interface ClientToolResult {
  id: string;
  name: string;
  result?: string;
  error?: string;
  durationMs: number;
}

export interface ApprovalDecision {
  actionId: string;
  approvalToken: string;
  approved: boolean;
  decisionReason?: string;
  tool: string;
  arguments: unknown;
  stepUp?: { challengeId: string; method: string; response: string };
}

export interface ChatRequest {
  messages: ChatMessage[];
  context?: string;
  locale?: string;
  mode?: AssistantMode;
  effort?: EffortLevel;
  reasoning?: boolean;
  attachments?: AttachmentPayload[];
  contextTags?: ContextTag[];
  skillId?: string;
  model?: string;
  questionAnswer?: { questionId: string; answer: string };
  clientTools?: ClientToolDeclaration[];
  continuation?: string;
  clientToolResults?: ClientToolResult[];
  approval?: ApprovalDecision;
}

/** The whole answer, and the body of the stream's final "done" event. */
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
  stepUp?: StepUpChallenge;
  question?: AssistantQuestion;
  navigateTo?: string;
  navigateLabel?: string;
}

/** The accepted events of a streamed answer. */
export type ChatStreamEvent =
  | { type: "delta"; text: string }
  | { type: "tool"; status: string; name: string; id?: string; error?: string }
  | { type: "client_tool_call"; id: string; name: string; arguments: string }
  | ({ type: "done" } & ChatReply)
  | { type: "error"; error: string };

export interface ModelInfo {
  id: string;
  name: string;
  version?: string;
  description?: string;
  efforts?: EffortLevel[];
}

export interface TranscribeRequest {
  dataBase64: string;
  mimeType: string;
  language: string;
}

export interface SpeakRequest {
  text: string;
}
