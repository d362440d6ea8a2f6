// The assistant service object: the chat (whole or streamed), the models list, speech-to-text and
// text-to-speech, every request through the authorised fetch of the session.
import { accountKey, authorizedAssistantFetch } from "../../account/session";
import { buildContext as buildDocumentContext } from "../context/buildContext";
import { apiBase, CHAT_PATH, MODELS_PATH, SPEAK_PATH, TRANSCRIBE_PATH } from "./endpoints";
import { AssistantError, mapAssistantFailure, mapStreamErrorText } from "./failures";
import { checkModels } from "./models";
import { readEventStream } from "./sse";
import type {
  ChatMessage,
  ChatReply,
  ChatRequest,
  ChatStreamEvent,
  ClientToolDeclaration,
  ModelInfo,
  SpeakRequest,
  TranscribeRequest,
} from "./types";

export const MAX_ATTACHMENTS = 4;
export const MAX_ATTACHMENT_BYTES = 2_097_152;
export const ACCEPTED_FILE_TYPES = "image/png,image/jpeg,image/webp";

export interface QuickPrompt {
  id: string;
  label: string;
  prompt: string;
}

export interface AssistantService {
  locale: string;
  models: ModelInfo[] | null;
  clientTools: ClientToolDeclaration[];
  quickPrompts: QuickPrompt[];
  maxAttachmentSize: number;
  acceptedFileTypes: string;
  emptyTitle: string;
  emptyDescription: string;
  chat(request: ChatRequest, signal?: AbortSignal): Promise<ChatReply>;
  chatStream(
    request: ChatRequest,
    signal: AbortSignal | undefined,
    onEvent: (event: ChatStreamEvent) => void,
  ): Promise<void>;
  transcribe(body: TranscribeRequest, signal?: AbortSignal): Promise<{ text: string }>;
  speak(body: SpeakRequest, signal?: AbortSignal): Promise<ArrayBuffer>;
  onNavigate(path: string): void;
}

export interface AssistantServiceOptions {
  locale: string;
  models?: ModelInfo[] | null;
  clientTools?: ClientToolDeclaration[];
  quickPrompts?: QuickPrompt[];
  emptyTitle?: string;
  emptyDescription?: string;
  /** Moves the viewer to a 0-based page. */
  showPage?: (pageIndex: number) => void;
  /** The document context for a request's messages; defaults to the open document's. */
  buildContext?: (messages: ChatMessage[]) => Promise<string | undefined>;
}

const PAGE_PATH = /^\/?page\/([0-9]+)$/i;

/** The 0-based page that an in-app path names ("page/N", 1-based), or null. */
export function pageOfPath(path: string): number | null {
  const match = PAGE_PATH.exec(path);
  return match ? Math.max(0, Number(match[1]) - 1) : null;
}

/** Refuses attachments over the count or the total size, before anything is sent. */
export function checkAttachments(request: ChatRequest): void {
  const attachments = request.attachments ?? [];
  const total = attachments.reduce((sum, a) => sum + a.size, 0);
  if (attachments.length > MAX_ATTACHMENTS || total > MAX_ATTACHMENT_BYTES) {
    throw new AssistantError("ai.error_attachments");
  }
}

function post(path: string, body: unknown, signal: AbortSignal | undefined, accept?: string): Promise<Response> {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (accept) headers.Accept = accept;
  return authorizedAssistantFetch(apiBase() + path, {
    method: "POST",
    headers,
    body: JSON.stringify(body),
    signal,
  });
}

/** The event that an event's data gives, or null for data that is skipped. */
export function acceptEvent(data: string): ChatStreamEvent | null {
  if (data === "[DONE]") return null;
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const type = (value as { type?: unknown }).type;
  switch (type) {
    case "delta":
    case "tool":
    case "client_tool_call":
    case "done":
    case "error":
      return value as ChatStreamEvent;
    default:
      return null;
  }
}

export function createAssistantService(options: AssistantServiceOptions): AssistantService {
  const context = options.buildContext ?? buildDocumentContext;

  async function prepare(request: ChatRequest): Promise<ChatRequest> {
    if (request.continuation !== undefined) return request;
    checkAttachments(request);
    const text = await context(request.messages);
    return text ? { ...request, context: text } : request;
  }

  return {
    locale: options.locale,
    models: options.models ?? null,
    clientTools: options.clientTools ?? [],
    quickPrompts: options.quickPrompts ?? [],
    maxAttachmentSize: MAX_ATTACHMENT_BYTES,
    acceptedFileTypes: ACCEPTED_FILE_TYPES,
    emptyTitle: options.emptyTitle ?? "",
    emptyDescription: options.emptyDescription ?? "",

    async chat(request, signal) {
      const response = await post(CHAT_PATH, await prepare(request), signal);
      if (!response.ok) throw await mapAssistantFailure(response);
      return (await response.json()) as ChatReply;
    },

    async chatStream(request, signal, onEvent) {
      const response = await post(CHAT_PATH, await prepare(request), signal, "text/event-stream");
      const fail = (error: AssistantError): never => {
        onEvent({ type: "error", error: error.message });
        throw error;
      };
      if (!response.ok) fail(await mapAssistantFailure(response));
      if (!response.body) fail(new AssistantError("ai.error_generic", response.status));
      let failure: AssistantError | null = null;
      const ended = await readEventStream(
        response.body!,
        (data) => {
          const event = acceptEvent(data);
          if (!event) return;
          if (event.type === "error") {
            failure = mapStreamErrorText(typeof event.error === "string" ? event.error : "");
            onEvent({ type: "error", error: failure.message });
            return "stop";
          }
          onEvent(event);
          if (event.type === "done") return "stop";
        },
        signal,
      );
      if (failure) throw failure;
      if (!ended) throw new AssistantError("ai.error_generic", response.status);
    },

    async transcribe(body, signal) {
      const response = await post(TRANSCRIBE_PATH, body, signal);
      if (!response.ok) throw await mapAssistantFailure(response);
      return (await response.json()) as { text: string };
    },

    async speak(body, signal) {
      const response = await post(SPEAK_PATH, body, signal);
      if (!response.ok) throw await mapAssistantFailure(response);
      return response.arrayBuffer();
    },

    onNavigate(path) {
      const page = pageOfPath(path);
      if (page !== null) options.showPage?.(page);
    },
  };
}

/** The checked models list; an empty list on any failure. */
export async function listModels(signal?: AbortSignal): Promise<ModelInfo[]> {
  try {
    const response = await authorizedAssistantFetch(apiBase() + MODELS_PATH, { method: "GET", signal });
    if (!response.ok) return [];
    const body: unknown = await response.json();
    if (!body || typeof body !== "object") return [];
    return checkModels((body as { data?: unknown }).data);
  } catch {
    return [];
  }
}

const modelCache = new Map<string, Promise<ModelInfo[]>>();

/**
 * The models list of the signed-in account, fetched once per account; null while nobody is signed
 * in or when the list is empty.
 */
export async function accountModels(): Promise<ModelInfo[] | null> {
  const key = accountKey();
  if (key === null) return null;
  let pending = modelCache.get(key);
  if (!pending) {
    pending = listModels();
    modelCache.set(key, pending);
  }
  const models = await pending;
  return models.length > 0 && accountKey() === key ? models : null;
}
