// The assistant's chat surface: the conversations of one storage prefix (account and document),
// the composer, streamed turns with their live status, and the chat actions (new conversation,
// history, stop, regenerate, edit and resend, retry, copy).
import { ArrowDown, History, Paperclip, Plus, SendHorizontal, Sparkles, Square, Tag, Trash2, X } from "lucide-react";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from "react";
import {
  conversationTitle,
  loadConversations,
  newConversation,
  saveActiveId,
  saveConversations,
} from "../conversations/storage";
import type { AttachmentMeta, ChatMessage, ContextTag, Conversation, ToolCallRecord } from "../conversations/types";
import { beginLiveTurn, clearLiveTurn, finishLiveTurn, liveTurn, updateLiveTurn } from "../render/liveTurn";
import type { MarkdownLabels } from "../render/Markdown";
import { LiveTurnView } from "../render/LiveTurnView";
import { useLiveTurnPresent } from "../render/StreamingAnswer";
import { t as appText, hasTranslation } from "../../../i18n";
import type { Confirmation } from "../tools/editing";
import { isCancellation } from "../tools/guard";
import { runClientCalls, toolLabel, type ApprovalPrompt } from "../tools/runner";
import { ApprovalCard, type ApprovalChoice } from "./ApprovalCard";
import { Answer, Question, ToolCalls } from "./Messages";
import { ModelPicker, ModePicker } from "./Pickers";
import type {
  ApprovalDecision,
  AttachmentPayload,
  ChatReply,
  ChatRequest,
  Effort,
  Mode,
  PanelService,
  StreamEvent,
} from "./service";
import { resolveRequest, startSettings, storedModel, write } from "./settings";
import { panelText } from "./texts";
import { asksForTools, putToolEntry, runToolRounds, type PanelToolHost } from "./toolRounds";
import { useVoice } from "../voice/useVoice";
import { DictationButton, ReadAloudToggle } from "../voice/VoiceControls";
import "./panel.css";

export interface AssistantPanelProps {
  prefix: string;
  service: PanelService;
  /** The strip above the transcript that tells what the assistant reads of the document. */
  contextHeader?: ReactNode;
  /** Runs the client tools the service asks for; without it the panel declares none. */
  tools?: PanelToolHost;
}

interface StartState {
  conversations: Conversation[];
  activeId: string;
  mode: Mode;
  effort: Effort;
}

function start(prefix: string, emptyTitle: string): StartState {
  const loaded = loadConversations(prefix);
  if (loaded.status === "invalid") {
    // A broken list starts the panel afresh with the plain defaults, written back at once.
    const fresh = newConversation(emptyTitle);
    write(prefix + "_effort", "medium");
    write(prefix + "_voice_replies", "false");
    return { conversations: [fresh], activeId: fresh.id, mode: "agent", effort: "medium" };
  }
  let conversations = loaded.conversations;
  let activeId = conversations.find((c) => c.id === loaded.activeId)?.id ?? conversations[0]?.id;
  if (!activeId) {
    const fresh = newConversation(emptyTitle);
    conversations = [fresh];
    activeId = fresh.id;
  }
  return { conversations, activeId, ...startSettings(prefix) };
}

function isAbort(error: unknown, signal: AbortSignal): boolean {
  return signal.aborted || (error instanceof DOMException && error.name === "AbortError");
}

function messageOf(error: unknown, fallback = "Request failed"): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    const m = (error as { message: string }).message;
    if (m) return m;
  }
  return fallback;
}

function readBase64(file: File): Promise<string> {
  return file.arrayBuffer().then((buffer) => {
    const bytes = new Uint8Array(buffer);
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  });
}

interface RunningTurn {
  key: string;
  conversationId: string;
  controller: AbortController;
  tools: ToolCallRecord[];
  stopped: boolean;
}

/** The tool entries of a turn, updated from "tool" and "client_tool_call" events. */
function trackTool(tools: ToolCallRecord[], event: StreamEvent, now: number, started: Map<string, number>): void {
  if (event.type === "client_tool_call") {
    tools.push({ id: event.id, name: event.name, arguments: event.arguments ?? "" });
    return;
  }
  if (event.type !== "tool") return;
  if (event.status === "running") {
    const id = event.id ?? `${event.name}-${tools.length}`;
    started.set(id, now);
    tools.push({ id, name: event.name });
    return;
  }
  const open = [...tools]
    .reverse()
    .find((t) => (event.id ? t.id === event.id : t.name === event.name) && t.durationMs === undefined && !t.error);
  if (!open) return;
  open.durationMs = now - (started.get(open.id) ?? now);
  if (event.error) open.error = event.error;
  else open.result = open.result ?? "";
}

function mergeToolCalls(live: ToolCallRecord[], reply: ToolCallRecord[] | undefined): ToolCallRecord[] {
  if (!reply?.length) return live;
  const byId = new Map(reply.map((r) => [r.id, r]));
  const merged = live.map((t) => byId.get(t.id) ?? t);
  for (const r of reply) if (!live.some((t) => t.id === r.id)) merged.push(r);
  return merged;
}

/** A client approval the panel waits for, with the function that answers it. */
interface PendingApproval extends ApprovalPrompt {
  resolve(approved: boolean): void;
}

/** A confirmation in the interface language; its English text when the tables have none. */
const confirmationText = (c: Confirmation) => (hasTranslation(c.key) ? appText(c.key, c.values) : c.text);

export function AssistantPanel({ prefix, service, contextHeader, tools }: AssistantPanelProps) {
  const locale = service.locale;
  const text = useCallback(
    (key: string, values?: Record<string, string | number>) => panelText(locale, key, values),
    [locale],
  );
  const [initial] = useState(() => start(prefix, text("new_conversation")));
  const [conversations, setConversations] = useState(initial.conversations);
  const [activeId, setActiveId] = useState(initial.activeId);
  const [mode, setMode] = useState<Mode>(initial.mode);
  const [effort, setEffort] = useState<Effort>(initial.effort);
  const [pickedModel, setModel] = useState<string | null>(null);
  const [input, setInput] = useState("");
  const [tags, setTags] = useState<ContextTag[]>([]);
  const [tagDraft, setTagDraft] = useState<string | null>(null);
  const [files, setFiles] = useState<File[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const [pendingQuestion, setPendingQuestion] = useState<{ id: string; index: number } | null>(null);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [atBottom, setAtBottom] = useState(true);
  // The room kept free below a streaming answer (px), in state for the page and in a ref for the
  // follow-scroll.
  const [room, setRoom] = useState(0);
  const [liveTools, setLiveTools] = useState<ToolCallRecord[]>([]);
  const [pendingApproval, setPendingApproval] = useState<PendingApproval | null>(null);
  const approvalRef = useRef<PendingApproval | null>(null);

  const conversationsRef = useRef(conversations);
  const activeRef = useRef(activeId);
  const turnRef = useRef<RunningTurn | null>(null);
  const composerRef = useRef<HTMLTextAreaElement>(null);
  const transcriptRef = useRef<HTMLDivElement>(null);
  const roomRef = useRef(0);
  const fileRef = useRef<HTMLInputElement>(null);
  const mounted = useRef(true);
  const sendRef = useRef<(given: string) => boolean>(() => false);
  const voice = useVoice({
    prefix,
    service,
    text,
    submit: (said) => {
      setInput(said);
      return sendRef.current(said);
    },
  });
  const { answered: voiceAnswered } = voice;

  const models = useMemo(() => service.models ?? [], [service.models]);
  const labels: MarkdownLabels = useMemo(() => ({ copy: text("chat_copy"), copied: text("chat_copied") }), [text]);
  const active = conversations.find((c) => c.id === activeId) ?? conversations[0]!;

  // The list is written on every change; a full storage gives up the oldest conversations.
  const commit = useCallback(
    (next: Conversation[]) => {
      const outcome = saveConversations(prefix, next, activeRef.current);
      conversationsRef.current = outcome.stored;
      if (mounted.current) {
        setConversations(outcome.stored);
        if (outcome.trimmed > 0) setNotice(text("storage_trimmed", { n: outcome.trimmed }));
        else if (!outcome.saved) setNotice(text("storage_full"));
      }
    },
    [prefix, text],
  );

  const updateConversation = useCallback(
    (id: string, change: (c: Conversation) => Conversation) => {
      commit(conversationsRef.current.map((c) => (c.id === id ? change(c) : c)));
    },
    [commit],
  );

  const focusComposer = useCallback((delay = 100) => {
    window.setTimeout(() => composerRef.current?.focus(), delay);
  }, []);

  useEffect(() => saveActiveId(prefix, activeId), [prefix, activeId]);
  useEffect(() => {
    if (mode !== "agent" || localStorage.getItem(prefix + "_mode_v2") !== null) write(prefix + "_mode_v2", mode);
  }, [prefix, mode]);
  useEffect(() => write(prefix + "_effort", effort), [prefix, effort]);
  // The stored choice counts while the list offers it; checked again whenever the list changes.
  const model = useMemo(
    () => (pickedModel && models.some((x) => x.id === pickedModel) ? pickedModel : storedModel(prefix, models)),
    [pickedModel, models, prefix],
  );

  // The live state of this conversation's turn.
  const liveKey = `${prefix}:${activeId}`;
  const livePresent = useLiveTurnPresent(liveKey);

  /** Ends the running turn, keeping what was streamed as an answer. */
  /** Answers the waiting client approval, if any, and takes its card away. */
  const settleApproval = useCallback((approved: boolean) => {
    const waiting = approvalRef.current;
    approvalRef.current = null;
    if (mounted.current) setPendingApproval(null);
    waiting?.resolve(approved);
  }, []);

  const stop = useCallback(() => {
    settleApproval(false);
    const turn = turnRef.current;
    if (!turn) return;
    turn.stopped = true;
    turnRef.current = null;
    const state = liveTurn(turn.key);
    const partial = state?.streamText ?? "";
    if (partial !== "" || turn.tools.length > 0) {
      const message: ChatMessage = { role: "assistant", content: partial };
      if (turn.tools.length) message.toolCalls = turn.tools;
      if (state?.reasoningText) message.reasoning = state.reasoningText;
      if (state?.usage) message.usage = state.usage;
      updateConversation(turn.conversationId, (c) => ({
        ...c,
        messages: [...c.messages, message],
        updatedAt: new Date().toISOString(),
      }));
    }
    turn.controller.abort();
    finishLiveTurn(turn.key, { stopped: true });
    clearLiveTurn(turn.key);
    if (mounted.current) {
      setRunning(false);
      setLiveTools([]);
    }
  }, [updateConversation, settleApproval]);

  const stopRef = useRef(stop);
  useEffect(() => {
    stopRef.current = stop;
  }, [stop]);
  useEffect(() => {
    mounted.current = true;
    return () => {
      // A panel that goes away stops its turn; the partial answer is still stored.
      mounted.current = false;
      stopRef.current();
    };
  }, []);

  const runTurn = useCallback(
    async (
      conversationId: string,
      messages: ChatMessage[],
      extra: Partial<ChatRequest>,
      attachments: File[],
      /** For an approval decision: the index of the message that carries the action request. */
      approvalOf?: number,
    ) => {
      settleApproval(false);
      const whole = approvalOf !== undefined;
      const controller = new AbortController();
      const key = `${prefix}:${conversationId}`;
      const turn: RunningTurn = { key, conversationId, controller, tools: [], stopped: false };
      turnRef.current = turn;
      setRunning(true);
      setLiveTools([]);
      beginLiveTurn(key, () => controller.abort());
      const started = new Map<string, number>();
      const showTools = () => {
        if (mounted.current && !turn.stopped) setLiveTools(turn.tools.map((t) => ({ ...t })));
      };
      // The mode of the request holds for every round of the turn.
      const turnMode = mode;
      try {
        const payload: AttachmentPayload[] = await Promise.all(
          attachments.map(async (f) => ({ name: f.name, size: f.size, type: f.type, dataBase64: await readBase64(f) })),
        );
        const resolved = resolveRequest(model, effort, models);
        const declared = tools && service.clientTools?.length ? { clientTools: service.clientTools } : {};
        const request: ChatRequest = whole
          ? { messages, locale, mode: turnMode, effort: resolved.effort, ...extra, ...declared }
          : {
              messages,
              locale,
              mode: turnMode,
              effort: resolved.effort,
              reasoning: resolved.reasoning,
              ...(payload.length ? { attachments: payload } : {}),
              ...(tags.length ? { contextTags: tags } : {}),
              ...(resolved.model && models.length ? { model: resolved.model.id } : {}),
              ...declared,
              ...extra,
            };
        const streamed = async (next: ChatRequest): Promise<ChatReply> => {
          let final: ChatReply | null = null;
          await service.chatStream(next, controller.signal, (event) => {
            if (turn.stopped) return;
            trackTool(turn.tools, event, Date.now(), started);
            if (event.type === "done") final = event;
            // A response that ends a round of client tools does not end the live answer.
            if (event.type !== "done" || !asksForTools(event)) updateLiveTurn(key, event);
            // Only tool events change the list: the text's events leave the panel alone (the live
            // view follows them by itself), rather than redrawing it for every piece received.
            if (event.type === "tool" || event.type === "client_tool_call") showTools();
          });
          return final ?? {};
        };
        const answered = (next: ChatRequest): Promise<ChatReply> => {
          if (!service.chat) throw new Error(text("ai.approval_failed"));
          return service.chat(next, controller.signal);
        };
        const outcome = await runToolRounds({
          request,
          send: whole ? answered : streamed,
          runCalls: (calls) => {
            if (!tools) {
              return Promise.resolve(
                calls.map((c) => ({ id: c.id, name: c.name, error: `Unknown client tool: ${c.name}`, durationMs: 0 })),
              );
            }
            return runClientCalls(calls, {
              mode: turnMode,
              signal: controller.signal,
              host: {
                ...tools,
                label: (name) =>
                  toolLabel(name, (k) => {
                    const v = text(k);
                    return v !== k ? v : undefined;
                  }),
                confirmText: confirmationText,
                genericConfirm: (label) => text("ai.client_tool_confirm", { tool: label }),
                approve: (prompt) =>
                  new Promise<boolean>((resolve) => {
                    const waiting: PendingApproval = { ...prompt, resolve };
                    approvalRef.current = waiting;
                    if (mounted.current) setPendingApproval(waiting);
                  }),
                report: (entry) => {
                  if (turn.stopped) return;
                  putToolEntry(turn.tools, entry);
                  showTools();
                },
              },
            });
          },
          limitError: () => new Error(text("ai.client_tool_limit")),
        });
        if (turn.stopped) return;
        const reply = outcome.reply;
        if (whole && reply.stepUp) {
          // The action waits for the verification: the card shows the challenge, nothing else changes.
          updateConversation(conversationId, (c) => ({
            ...c,
            messages: c.messages.map((m, i) => (i === approvalOf ? { ...m, stepUp: reply.stepUp } : m)),
            updatedAt: new Date().toISOString(),
          }));
          return;
        }
        const state = liveTurn(key);
        const added: ChatMessage[] = [];
        const last = (reply.reply ?? "").trim() !== "" ? reply.reply! : "";
        const joined = outcome.kept + last;
        const content = joined.trim() !== "" ? joined : (state?.streamText ?? "");
        const answer: ChatMessage = {
          role: "assistant",
          content:
            content.trim() === "" && !reply.actionRequest && !reply.question && !reply.stepUp && !reply.navigateTo
              ? text("empty_reply")
              : content,
        };
        const reasoning = reply.reasoning ?? state?.reasoningText;
        if (reasoning) answer.reasoning = reasoning;
        const thinkMs = reply.reasoningDurationMs ?? state?.thinkMs ?? undefined;
        if (thinkMs !== undefined && thinkMs !== null) answer.reasoningDurationMs = thinkMs;
        const usage = reply.usage ?? state?.usage ?? undefined;
        if (usage) answer.usage = usage;
        const toolList = mergeToolCalls(turn.tools, [...outcome.toolCalls, ...(reply.toolCalls ?? [])]);
        if (toolList.length) answer.toolCalls = toolList;
        if (reply.actionRequest) answer.actionRequest = reply.actionRequest;
        if (reply.actionResult !== undefined) answer.actionResult = reply.actionResult;
        if (reply.stepUp !== undefined) answer.stepUp = reply.stepUp;
        if (reply.question) answer.question = reply.question;
        added.push(answer);
        if (reply.navigateTo) {
          service.onNavigate(reply.navigateTo);
          added.push({
            role: "assistant",
            content: text("voice.navigated", { path: reply.navigateLabel || reply.navigateTo }),
          });
        }
        updateConversation(conversationId, (c) => {
          // A decided action request leaves its message; the answer follows as a new message.
          const earlier = whole
            ? c.messages.map((m, i) => {
                if (i !== approvalOf) return m;
                const rest = { ...m };
                delete rest.actionRequest;
                delete rest.stepUp;
                return rest;
              })
            : c.messages;
          return { ...c, messages: [...earlier, ...added], updatedAt: new Date().toISOString() };
        });
        if (reply.question && mounted.current) {
          setPendingQuestion({ id: reply.question.id, index: messages.length });
        }
        // Answers to an action decision are not read aloud.
        if (!whole) voiceAnswered(reply);
      } catch (failure) {
        if (turn.stopped || isAbort(failure, controller.signal)) return;
        if (isCancellation(failure)) {
          // A tool stopped because the document changed under it: the turn ends as on Stop.
          stopRef.current();
          return;
        }
        if (mounted.current) setError(messageOf(failure, whole ? text("ai.approval_failed") : undefined));
      } finally {
        if (turnRef.current === turn) {
          turnRef.current = null;
          clearLiveTurn(key);
          if (mounted.current) {
            setRunning(false);
            setLiveTools([]);
            focusComposer(0);
          }
        }
      }
    },
    [
      prefix,
      model,
      effort,
      models,
      locale,
      mode,
      tags,
      service,
      tools,
      text,
      updateConversation,
      focusComposer,
      settleApproval,
      voiceAnswered,
    ],
  );

  /** Sends the decision on a server-side action request through the whole-answer chat. */
  const decide = (index: number, approved: boolean, choice: ApprovalChoice) => {
    if (turnRef.current) return;
    const conversation = conversationsRef.current.find((c) => c.id === activeRef.current);
    const message = conversation?.messages[index];
    const action = message?.actionRequest;
    if (!conversation || !message || !action) return;
    const reason = choice.reason.trim();
    const approval: ApprovalDecision = {
      actionId: action.actionId,
      approvalToken: action.approvalToken,
      approved,
      ...(reason ? { decisionReason: reason } : {}),
      tool: action.tool,
      arguments: action.arguments,
      ...(approved && message.stepUp
        ? {
            stepUp: {
              challengeId: message.stepUp.challengeId,
              method: choice.method || message.stepUp.availableMethods[0] || "",
              response: choice.response ?? "",
            },
          }
        : {}),
    };
    setError(null);
    void runTurn(conversation.id, conversation.messages, { approval }, [], index);
  };

  /** Sends the composer's text (or the text given); false when nothing was sent. */
  const send = useCallback(
    (given?: string): boolean => {
      const body = (given ?? input).trim();
      if (body === "" || turnRef.current) return false;
      const size = files.reduce((n, f) => n + f.size, 0);
      if (size > service.maxAttachmentSize) {
        setError(text("attachment_too_large"));
        return false;
      }
      const conversation = conversationsRef.current.find((c) => c.id === activeRef.current);
      if (!conversation) return false;
      const user: ChatMessage = { role: "user", content: body };
      if (files.length)
        user.attachments = files.map((f): AttachmentMeta => ({ name: f.name, size: f.size, type: f.type }));
      if (tags.length) user.contextTags = tags;
      let earlier = conversation.messages;
      const extra: Partial<ChatRequest> = {};
      if (pendingQuestion) {
        earlier = earlier.map((m, i) => (i === pendingQuestion.index ? { ...m, questionAnswered: true } : m));
        extra.questionAnswer = { questionId: pendingQuestion.id, answer: body };
        setPendingQuestion(null);
      }
      const messages = [...earlier, user];
      updateConversation(conversation.id, (c) => ({
        ...c,
        messages,
        title: conversationTitle(messages, text("new_conversation")),
        updatedAt: new Date().toISOString(),
      }));
      const attachments = files;
      setInput("");
      setFiles([]);
      setError(null);
      void runTurn(conversation.id, messages, extra, attachments);
      return true;
    },
    [input, files, tags, pendingQuestion, service.maxAttachmentSize, text, updateConversation, runTurn],
  );
  useEffect(() => {
    sendRef.current = send;
  }, [send]);

  const lastIndex = active.messages.length - 1;
  const last = active.messages[lastIndex];

  const regenerate = () => {
    if (running || last?.role !== "assistant" || active.messages[lastIndex - 1]?.role !== "user") return;
    const question = active.messages[lastIndex - 1]!;
    setPendingQuestion(null);
    const history = active.messages.slice(0, lastIndex - 1);
    const messages = [
      ...history,
      {
        role: "user" as const,
        content: question.content,
        ...(question.contextTags ? { contextTags: question.contextTags } : {}),
      },
    ];
    updateConversation(active.id, (c) => ({ ...c, messages, updatedAt: new Date().toISOString() }));
    setError(null);
    void runTurn(active.id, messages, {}, []);
  };

  const editLast = () => {
    if (running) return;
    const cut = last?.role === "assistant" ? 2 : 1;
    const user = active.messages[active.messages.length - cut];
    if (!user || user.role !== "user") return;
    setPendingQuestion(null);
    updateConversation(active.id, (c) => ({
      ...c,
      messages: c.messages.slice(0, -cut),
      updatedAt: new Date().toISOString(),
    }));
    setInput(user.content);
    focusComposer(0);
  };

  const retry = () => {
    if (running || last?.role !== "user") return;
    const user: ChatMessage = {
      role: "user",
      content: last.content,
      ...(last.contextTags ? { contextTags: last.contextTags } : {}),
    };
    const messages = [...active.messages.slice(0, -1), user];
    updateConversation(active.id, (c) => ({ ...c, messages, updatedAt: new Date().toISOString() }));
    setError(null);
    void runTurn(active.id, messages, {}, []);
  };

  const resetTransient = () => {
    setPendingQuestion(null);
    setError(null);
  };

  const newChat = () => {
    stop();
    const fresh = newConversation(text("new_conversation"));
    activeRef.current = fresh.id;
    setActiveId(fresh.id);
    commit([fresh, ...conversationsRef.current]);
    resetTransient();
    setInput("");
    setHistoryOpen(false);
    focusComposer();
  };

  const choose = (id: string) => {
    if (id !== activeRef.current) stop();
    activeRef.current = id;
    setActiveId(id);
    setHistoryOpen(false);
    resetTransient();
    focusComposer();
  };

  const remove = (id: string) => {
    if (id === activeRef.current) stop();
    let rest = conversationsRef.current.filter((c) => c.id !== id);
    let nextActive = activeRef.current;
    if (id === activeRef.current || !rest.some((c) => c.id === nextActive)) {
      if (rest.length === 0) rest = [newConversation(text("new_conversation"))];
      nextActive = rest[0]!.id;
    }
    activeRef.current = nextActive;
    setActiveId(nextActive);
    commit(rest);
  };

  // Follow new content while the reader is within 80 px of its end. While an answer streams, the
  // transcript keeps a room of a third of its height free below it: the view moves only when the
  // end reaches its bottom edge, and then by the whole room at once, so that most frames draw
  // only the new characters rather than the whole transcript moved by a line. The room is
  // padding, which moves nothing when the answer grows.
  const onScroll = () => {
    const el = transcriptRef.current;
    if (el) setAtBottom(el.scrollHeight - roomRef.current - el.scrollTop - el.clientHeight <= 80);
  };
  useEffect(() => {
    const el = transcriptRef.current;
    if (el && atBottom) el.scrollTop = el.scrollHeight;
  }, [active.messages.length, atBottom]);
  // Called at each reveal step; writes the position only when the end has left the view, since
  // every write moves (and redraws) all that the transcript shows.
  const followLive = useCallback(() => {
    const el = transcriptRef.current;
    if (el && atBottom && el.scrollHeight - roomRef.current > el.scrollTop + el.clientHeight + 0.5) {
      el.scrollTop = el.scrollHeight;
    }
  }, [atBottom]);

  const addTag = (raw: string) => {
    const label = raw.trim();
    if (label) {
      const id = `user-${Date.now()}-${Array.from({ length: 4 }, () => Math.floor(Math.random() * 36).toString(36)).join("")}`;
      setTags((list) => [...list, { id, label, type: "manual" }]);
    }
    setTagDraft(null);
  };

  const showLive = running && livePresent;
  useLayoutEffect(() => {
    const el = transcriptRef.current;
    const next = showLive && el ? Math.round(el.clientHeight / 3) : 0;
    roomRef.current = next;
    setRoom(next);
  }, [showLive]);
  const question = pendingQuestion !== null ? active.messages[pendingQuestion.index]?.question : undefined;

  return (
    <section className="ai-panel relative flex h-full min-h-0 flex-col" data-ai-panel="">
      <header className="flex h-10 shrink-0 items-center gap-1 border-b border-border px-2">
        <Sparkles size={14} aria-hidden="true" />
        <h2 className="min-w-0 flex-1 truncate text-[13px] font-medium">{text("ai.workbench.assistant")}</h2>
        <button
          type="button"
          className="rounded p-1 hover:bg-secondary"
          aria-label={historyOpen ? text("history_close") : text("history_open")}
          title={historyOpen ? text("history_close") : text("history_open")}
          aria-expanded={historyOpen}
          onClick={() => setHistoryOpen((v) => !v)}
        >
          <History size={14} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="rounded p-1 hover:bg-secondary"
          aria-label={text("new_conversation")}
          title={text("new_conversation")}
          onClick={newChat}
        >
          <Plus size={14} aria-hidden="true" />
        </button>
        <ReadAloudToggle voice={voice} text={text} />
      </header>
      {contextHeader}
      <div className="relative min-h-0 flex-1">
        <div
          ref={transcriptRef}
          role="log"
          aria-live="polite"
          aria-busy={running}
          className="ai-transcript h-full overflow-y-auto px-3 pt-2"
          style={{ "--ai-follow-room": `${room}px` } as CSSProperties}
          onScroll={onScroll}
        >
          {active.messages.length === 0 && !running ? (
            <div className="ai-empty flex flex-col items-center gap-2 py-8 text-center">
              <p className="text-[14px] font-medium">{service.emptyTitle}</p>
              <p className="text-[12px] text-muted-foreground">{service.emptyDescription}</p>
              <div className="mt-2 flex w-full flex-col gap-1">
                {service.quickPrompts.map((p) => (
                  <button
                    key={p.id}
                    type="button"
                    className="ai-quick-prompt rounded-md border border-border px-2 py-1.5 text-left text-[12px] hover:bg-secondary"
                    onClick={() => {
                      setInput(p.prompt);
                      focusComposer(0);
                    }}
                  >
                    {p.label}
                  </button>
                ))}
              </div>
            </div>
          ) : (
            active.messages.map((m, i) =>
              m.role === "user" ? (
                <Question
                  key={i}
                  message={m}
                  text={text}
                  canEdit={!running && (i === lastIndex || (i === lastIndex - 1 && last?.role === "assistant"))}
                  onEdit={editLast}
                />
              ) : (
                <Answer
                  key={i}
                  message={m}
                  text={text}
                  labels={labels}
                  onNavigate={service.onNavigate}
                  canRegenerate={!running && i === lastIndex && active.messages[i - 1]?.role === "user"}
                  onRegenerate={regenerate}
                  approval={
                    m.actionRequest ? (
                      <ApprovalCard
                        text={text}
                        locale={locale}
                        labels={labels}
                        onNavigate={service.onNavigate}
                        risk={m.actionRequest.risk}
                        summary={m.actionRequest.summary}
                        requiresStepUp={m.actionRequest.requiresStepUp === true}
                        {...(m.actionRequest.requiredAcr !== undefined
                          ? { requiredAcr: m.actionRequest.requiredAcr }
                          : {})}
                        {...(m.actionRequest.expiresAt !== undefined ? { expiresAt: m.actionRequest.expiresAt } : {})}
                        {...(m.stepUp ? { challenge: m.stepUp } : {})}
                        withReason
                        disabled={running || !service.chat}
                        onDecide={(approved, choice) => decide(i, approved, choice)}
                      />
                    ) : undefined
                  }
                  question={
                    question && pendingQuestion?.index === i ? (
                      <div className="ai-pending-question mt-2 rounded-md border border-border p-2 text-[12px]">
                        <p className="font-medium">{text("question_title")}</p>
                        <p>{question.text}</p>
                        <div className="mt-1 flex flex-wrap gap-1">
                          {question.suggestedAnswers?.map((a) => (
                            <button
                              key={a}
                              type="button"
                              className="rounded border border-border px-1.5 py-0.5 hover:bg-secondary"
                              onClick={() => {
                                setInput(a);
                                focusComposer(0);
                              }}
                            >
                              {a}
                            </button>
                          ))}
                        </div>
                      </div>
                    ) : undefined
                  }
                />
              ),
            )
          )}
          {showLive && (
            <LiveTurnView
              liveKey={liveKey}
              locale={locale}
              labels={labels}
              onNavigate={service.onNavigate}
              onGrow={followLive}
            >
              {liveTools.length > 0 && <ToolCalls calls={liveTools} text={text} />}
            </LiveTurnView>
          )}
          {pendingApproval && (
            <ApprovalCard
              key={pendingApproval.id}
              text={text}
              locale={locale}
              labels={labels}
              onNavigate={service.onNavigate}
              risk={pendingApproval.risk}
              summary={pendingApproval.summary}
              disabled={false}
              focus={pendingApproval.focusApprove ? "approve" : "card"}
              onDecide={(approved) => settleApproval(approved)}
            />
          )}
        </div>
        {!atBottom && (running || active.messages.length > 0) && (
          <button
            type="button"
            className="absolute bottom-2 left-1/2 flex -translate-x-1/2 items-center gap-1 rounded-full border border-border bg-background px-2 py-0.5 text-[11px] shadow"
            onClick={() =>
              transcriptRef.current?.scrollTo({ top: transcriptRef.current.scrollHeight, behavior: "smooth" })
            }
          >
            <ArrowDown size={12} aria-hidden="true" />
            {text("chat_jump_latest")}
          </button>
        )}
        {historyOpen && (
          <div className="ai-history absolute inset-0 z-10 overflow-y-auto bg-background p-2">
            <p className="mb-1 text-[13px] font-medium">{text("history_title")}</p>
            {conversations.length === 0 ? (
              <p className="text-[12px] text-muted-foreground">{text("history_empty")}</p>
            ) : (
              <ul className="space-y-0.5">
                {conversations.map((c) => (
                  <li key={c.id} className="flex items-center gap-1">
                    <button
                      type="button"
                      className="flex min-w-0 flex-1 flex-col items-start rounded px-2 py-1 text-left hover:bg-secondary"
                      aria-current={c.id === activeId ? "true" : undefined}
                      onClick={() => choose(c.id)}
                    >
                      <span className="w-full truncate text-[12px]">{c.title || text("new_conversation")}</span>
                      <span className="text-[11px] text-muted-foreground">
                        {c.messages.length}{" "}
                        {c.messages.length === 1 ? text("message_label_one") : text("messages_label")} ·{" "}
                        {c.updatedAt ? new Date(c.updatedAt).toLocaleDateString(locale) : ""}
                      </span>
                    </button>
                    <button
                      type="button"
                      className="rounded p-1 hover:bg-secondary"
                      aria-label={text("delete_conversation")}
                      title={text("delete_conversation")}
                      onClick={() => remove(c.id)}
                    >
                      <Trash2 size={12} aria-hidden="true" />
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
      </div>
      {(error || voice.error || notice) && (
        <div
          role="alert"
          className="ai-error mx-2 mb-1 flex items-start gap-2 rounded-md bg-destructive/10 px-2 py-1 text-[12px]"
        >
          <p className="flex-1">{error ?? voice.error ?? notice}</p>
          {error && !running && last?.role === "user" && (
            <button type="button" className="underline" onClick={retry}>
              {text("chat_retry")}
            </button>
          )}
          <button
            type="button"
            aria-label={text("close")}
            onClick={() => {
              setError(null);
              setNotice(null);
              voice.clearError();
            }}
          >
            <X size={12} aria-hidden="true" />
          </button>
        </div>
      )}
      <div className="ai-composer shrink-0 border-t border-border p-2">
        <div className="mb-1 flex flex-wrap items-center gap-1 text-[11px]">
          <Tag size={12} aria-hidden="true" />
          {tags.map((tag) => (
            <span key={tag.id} className="ai-chip flex items-center gap-0.5 rounded bg-secondary px-1.5">
              {tag.label}
              <button
                type="button"
                aria-label={text("context_tag_remove")}
                onClick={() => setTags((list) => list.filter((t) => t.id !== tag.id))}
              >
                <X size={10} aria-hidden="true" />
              </button>
            </span>
          ))}
          {tagDraft === null ? (
            <button type="button" className="rounded px-1 hover:bg-secondary" onClick={() => setTagDraft("")}>
              {text("context_tag_add")}
            </button>
          ) : (
            <input
              autoFocus
              className="h-5 w-28 rounded border border-input bg-background px-1"
              placeholder={text("context_tag_placeholder")}
              value={tagDraft}
              onChange={(e) => setTagDraft(e.target.value)}
              onBlur={() => addTag(tagDraft)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  addTag(tagDraft);
                } else if (e.key === "Escape") {
                  e.preventDefault();
                  setTagDraft(null);
                }
              }}
            />
          )}
          {files.map((f, i) => (
            <span key={i} className="ai-chip flex items-center gap-0.5 rounded bg-secondary px-1.5" title={f.name}>
              {f.name}
              <button
                type="button"
                aria-label={text("remove_attachment")}
                onClick={() => setFiles((list) => list.filter((_, j) => j !== i))}
              >
                <X size={10} aria-hidden="true" />
              </button>
            </span>
          ))}
        </div>
        <textarea
          ref={composerRef}
          data-quiva-ai-composer=""
          rows={2}
          className="selectable max-h-40 w-full resize-none rounded-md border border-input bg-background px-2 py-1 text-[13px] outline-none focus:border-ring"
          placeholder={text("input_placeholder")}
          value={input}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== "Enter" || e.shiftKey) return;
            if (e.nativeEvent.isComposing || e.keyCode === 229) return;
            e.preventDefault();
            // The value may have been set from outside without a render in between.
            send(e.currentTarget.value);
          }}
        />
        <div className="mt-1 flex items-center gap-1">
          <input
            ref={fileRef}
            type="file"
            multiple
            hidden
            accept={service.acceptedFileTypes}
            onChange={(e) => {
              const picked = [...(e.target.files ?? [])];
              setFiles((list) => [...list, ...picked]);
              e.target.value = "";
            }}
          />
          <button
            type="button"
            className="rounded p-1 hover:bg-secondary"
            aria-label={text("attach_file")}
            title={text("attach_file")}
            onClick={() => fileRef.current?.click()}
          >
            <Paperclip size={14} aria-hidden="true" />
          </button>
          <DictationButton voice={voice} running={running} text={text} />
          <ModePicker mode={mode} onChange={setMode} text={text} />
          <div className="flex-1" />
          <ModelPicker
            models={models}
            model={model}
            effort={effort}
            onModel={(id) => {
              setModel(id);
              write(prefix + "_model", id);
            }}
            onEffort={setEffort}
            text={text}
          />
          {running ? (
            <button
              type="button"
              className="ai-stop rounded-md bg-secondary p-1.5"
              aria-label={text("stop_generation")}
              title={text("stop_generation")}
              onClick={stop}
            >
              <Square size={14} aria-hidden="true" />
            </button>
          ) : (
            <button
              type="button"
              className="ai-send rounded-md bg-primary p-1.5 text-primary-foreground disabled:opacity-50"
              aria-label={text("send")}
              title={text("send")}
              disabled={input.trim() === ""}
              onClick={() => void send()}
            >
              <SendHorizontal size={14} aria-hidden="true" />
            </button>
          )}
        </div>
      </div>
    </section>
  );
}
