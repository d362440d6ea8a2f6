// The finished messages of a conversation: answers as Markdown with their tool calls,
// reasoning, meter line and actions; questions with their tags and attachments.
import { CheckCircle2, ChevronRight, Loader2, XCircle } from "lucide-react";
import { useState, type KeyboardEvent, type ReactNode } from "react";
import type { ChatMessage, ToolCallRecord } from "../conversations/types";
import { durationTime, meterTime, tokenCount } from "../render/format";
import { CopyButton, Markdown, type MarkdownLabels } from "../render/Markdown";
import { formatFileSize } from "../../viewer/formatFileSize";
import { DECLINED } from "../tools/approval";
import { toolLabel } from "../tools/runner";

type Text = (key: string, values?: Record<string, string | number>) => string;

const isRunning = (c: ToolCallRecord) => !c.durationMs && c.result === undefined && c.error === undefined;

/** A row of buttons that is one tab stop: the arrow keys, Home and End move inside it. */
export function ActionBar({ children, label }: { children: ReactNode; label: string }) {
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const buttons = [...e.currentTarget.querySelectorAll<HTMLButtonElement>("button:not(:disabled)")];
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    let next = -1;
    if (e.key === "ArrowRight" || e.key === "ArrowDown") next = (at + 1) % buttons.length;
    else if (e.key === "ArrowLeft" || e.key === "ArrowUp") next = (at - 1 + buttons.length) % buttons.length;
    else if (e.key === "Home") next = 0;
    else if (e.key === "End") next = buttons.length - 1;
    if (next < 0) return;
    e.preventDefault();
    buttons.forEach((b, i) => (b.tabIndex = i === next ? 0 : -1));
    buttons[next]?.focus();
  };
  return (
    <div role="toolbar" aria-label={label} className="ai-actions mt-1 flex gap-1" onKeyDown={onKeyDown}>
      {children}
    </div>
  );
}

/** A tool's label in the chat: its translated name, else the name made readable. */
const labelOf = (name: string, text: Text) =>
  toolLabel(name, (key) => {
    const value = text(key);
    return value !== key ? value : undefined;
  });

export function ToolCalls({ calls, text }: { calls: ToolCallRecord[]; text: Text }) {
  const running = calls.some(isRunning);
  const failed = calls.filter((c) => c.error).length;
  return (
    <details className="ai-tool-calls mt-2 rounded-md border border-border text-[12px]">
      <summary className="flex cursor-pointer justify-between px-2 py-1">
        <span>{calls.length === 1 ? text("tool_call_one") : text("tool_call_many", { n: calls.length })}</span>
        {running ? (
          <span className="flex items-center gap-1">
            <Loader2 size={12} className="animate-spin" aria-hidden="true" />
            {text("client_tool_running")}
          </span>
        ) : failed ? (
          <span className="text-destructive">
            {failed}/{calls.length}
          </span>
        ) : (
          <span>
            {calls.length}/{calls.length}
          </span>
        )}
      </summary>
      <ul className="px-2 pb-1">
        {calls.map((call, i) => (
          <li key={call.id || i}>
            <details>
              <summary className="flex cursor-pointer items-center gap-1.5">
                {isRunning(call) ? (
                  <Loader2 size={12} className="animate-spin" aria-hidden="true" />
                ) : call.error ? (
                  <XCircle size={12} className="text-destructive" aria-hidden="true" />
                ) : (
                  <CheckCircle2 size={12} aria-hidden="true" />
                )}
                <span className="flex-1">{labelOf(call.name, text)}</span>
                <span className="tabular-nums text-muted-foreground">
                  {isRunning(call)
                    ? text("client_tool_running")
                    : call.error === DECLINED
                      ? text("ai.client_tool_rejected")
                      : durationTime(call.durationMs ?? 0)}
                </span>
              </summary>
              <p className="font-medium">{text("tool_args")}</p>
              <pre className="whitespace-pre-wrap break-all">{call.arguments?.trim() ? call.arguments : "{}"}</pre>
              {call.error ? (
                <>
                  <p className="font-medium">{text("tool_error")}</p>
                  <pre className="whitespace-pre-wrap break-all text-destructive">{call.error}</pre>
                </>
              ) : (
                <>
                  <p className="font-medium">{text("tool_result")}</p>
                  <pre className="max-h-40 overflow-auto whitespace-pre-wrap break-all">
                    {call.result ? call.result : text("tool_empty")}
                  </pre>
                </>
              )}
            </details>
          </li>
        ))}
      </ul>
    </details>
  );
}

export interface AnswerProps {
  message: ChatMessage;
  text: Text;
  labels: MarkdownLabels;
  onNavigate: (path: string) => void;
  canRegenerate: boolean;
  onRegenerate: () => void;
  question?: ReactNode;
  /** The approval card of a server-side action. */
  approval?: ReactNode;
}

export function Answer({
  message,
  text,
  labels,
  onNavigate,
  canRegenerate,
  onRegenerate,
  question,
  approval,
}: AnswerProps) {
  const [reasoningOpen, setReasoningOpen] = useState(false);
  const hasContent = message.content.trim() !== "";
  const thinkMs = message.reasoningDurationMs;
  const tokens = message.usage ? message.usage.promptTokens + message.usage.completionTokens : 0;
  const meter: string[] = [];
  if (hasContent && (message.usage || (thinkMs !== undefined && !message.reasoning))) {
    if (thinkMs !== undefined && thinkMs >= 500) meter.push(text("meterThought", { time: meterTime(thinkMs) }));
    if (tokens > 0) meter.push(text("meterTokens", { count: tokenCount(tokens) }));
  }
  return (
    <article className="ai-message ai-answer my-2" data-role="assistant">
      <Markdown text={message.content} labels={labels} onNavigate={onNavigate} />
      {question}
      {approval}
      {message.toolCalls && message.toolCalls.length > 0 && <ToolCalls calls={message.toolCalls} text={text} />}
      {message.reasoning && (
        <div className="ai-reasoning mt-2 text-[12px]">
          <button
            type="button"
            aria-expanded={reasoningOpen}
            className="flex items-center gap-1 text-muted-foreground"
            onClick={() => setReasoningOpen((v) => !v)}
          >
            <ChevronRight size={12} className={reasoningOpen ? "rotate-90" : ""} aria-hidden="true" />
            {text("reasoning_label")}
            {thinkMs !== undefined ? ` · ${durationTime(thinkMs)}` : ""}
          </button>
          {reasoningOpen && <Markdown text={message.reasoning} labels={labels} onNavigate={onNavigate} />}
        </div>
      )}
      {meter.length > 0 && <p className="ai-meter mt-1 text-[11px] text-muted-foreground">{meter.join(" · ")}</p>}
      {hasContent && (
        <ActionBar label={text("chat_copy")}>
          <CopyButton text={message.content} copyLabel={text("chat_copy")} copiedLabel={text("chat_copied")} />
          {canRegenerate && (
            <button
              type="button"
              tabIndex={-1}
              className="rounded px-1.5 py-0.5 text-[11px] text-muted-foreground hover:bg-secondary"
              onClick={onRegenerate}
            >
              {text("regenerate")}
            </button>
          )}
        </ActionBar>
      )}
    </article>
  );
}

export function Question({
  message,
  text,
  canEdit,
  onEdit,
}: {
  message: ChatMessage;
  text: Text;
  canEdit: boolean;
  onEdit: () => void;
}) {
  return (
    <article className="ai-message ai-question my-2 ml-8 rounded-lg bg-secondary px-3 py-2" data-role="user">
      <h3 className="sr-only">{text("roleUser")}</h3>
      <p className="selectable whitespace-pre-wrap break-words text-[13px]">{message.content}</p>
      {((message.contextTags?.length ?? 0) > 0 || (message.attachments?.length ?? 0) > 0) && (
        <div className="mt-1 flex flex-wrap gap-1">
          {message.contextTags?.map((tag) => (
            <span key={tag.id} className="ai-chip rounded bg-background px-1.5 text-[11px]">
              {tag.label}
            </span>
          ))}
          {message.attachments?.map((a, i) => (
            <span
              key={i}
              className="ai-chip rounded bg-background px-1.5 text-[11px]"
              title={`${a.name} · ${formatFileSize(a.size)}`}
            >
              {a.name}
            </span>
          ))}
        </div>
      )}
      {canEdit && (
        <ActionBar label={text("edit")}>
          <button
            type="button"
            className="rounded px-1.5 py-0.5 text-[11px] text-muted-foreground hover:bg-background"
            onClick={onEdit}
          >
            {text("edit")}
          </button>
        </ActionBar>
      )}
    </article>
  );
}
