// The approval card: a client tool that waits for the user's consent, or a server-side action
// awaiting confirmation (with its expiry, an optional reason and, when asked, a step-up check).
import { ShieldAlert } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Markdown, type MarkdownLabels } from "../render/Markdown";
import type { StepUpChallenge } from "../service/types";

type Text = (key: string, values?: Record<string, string | number>) => string;

export interface ApprovalChoice {
  reason: string;
  /** With a step-up challenge: the chosen method and the code or assertion typed. */
  method?: string;
  response?: string;
}

export interface ApprovalCardProps {
  text: Text;
  locale: string;
  labels: MarkdownLabels;
  onNavigate: (path: string) => void;
  risk: string;
  /** Markdown. */
  summary: string;
  requiresStepUp?: boolean;
  requiredAcr?: string;
  expiresAt?: string;
  /** Offers the reason box (server-side actions). */
  withReason?: boolean;
  challenge?: StepUpChallenge;
  disabled: boolean;
  /** Where the focus goes when the card appears. */
  focus?: "approve" | "card";
  onDecide(approved: boolean, choice: ApprovalChoice): void;
}

/** The translation of a key, or undefined when the tables have none. */
const known = (text: Text, key: string, values?: Record<string, string | number>) => {
  const value = text(key, values);
  return value !== key ? value : undefined;
};

function expiryText(at: string, locale: string): string {
  const date = new Date(at);
  return Number.isNaN(date.getTime()) ? at : date.toLocaleString(locale);
}

/** Seconds left of a challenge, counted down once a second from when it appears. */
function useCountdown(seconds: number | undefined, id: string | undefined): number | undefined {
  const [tick, setTick] = useState({ id, left: seconds ?? 0 });
  useEffect(() => {
    if (seconds === undefined) return;
    const timer = window.setInterval(() => {
      setTick((t) => (t.id === id ? { id, left: Math.max(0, t.left - 1) } : { id, left: Math.max(0, seconds - 1) }));
    }, 1000);
    return () => window.clearInterval(timer);
  }, [seconds, id]);
  if (seconds === undefined) return undefined;
  return tick.id === id ? tick.left : seconds;
}

export function ApprovalCard(props: ApprovalCardProps) {
  const { text, locale, labels, onNavigate, risk, summary, challenge, disabled, focus, onDecide } = props;
  const [reason, setReason] = useState("");
  // The method and the input belong to one challenge: a new challenge starts them afresh.
  const [entry, setEntry] = useState({ id: challenge?.challengeId, method: "", response: "" });
  const current =
    entry.id === challenge?.challengeId ? entry : { id: challenge?.challengeId, method: "", response: "" };
  const method = current.method || challenge?.availableMethods[0] || "";
  const response = current.response;
  const setMethod = (value: string) => setEntry({ ...current, method: value });
  const setResponse = (value: string) => setEntry({ ...current, response: value });
  const cardRef = useRef<HTMLElement>(null);
  const approveRef = useRef<HTMLButtonElement>(null);
  const left = useCountdown(challenge?.expiresIn, challenge?.challengeId);

  useEffect(() => {
    if (focus === "approve") approveRef.current?.focus();
    else if (focus === "card") cardRef.current?.focus();
  }, [focus]);

  const riskText = known(text, `ai.approval_risk_${risk}`) ?? risk;
  const choice = (): ApprovalChoice => (challenge ? { reason, method, response } : { reason });

  return (
    <section
      ref={cardRef}
      tabIndex={-1}
      role="group"
      aria-label={text("ai.approval_title")}
      data-ai-approval={risk}
      className="ai-approval my-2 rounded-md border border-amber-400 bg-amber-50/40 p-2 text-[12px] outline-none focus:ring-2 focus:ring-ring dark:bg-amber-900/10"
    >
      <p className="flex items-center gap-1 font-medium">
        <ShieldAlert size={14} aria-hidden="true" />
        {text("ai.approval_title")}
      </p>
      <p className="mt-1">
        <span className="text-muted-foreground">{text("ai.approval_risk")}: </span>
        <span className="ai-approval-risk font-medium">{riskText}</span>
      </p>
      <div className="ai-approval-summary mt-1">
        <Markdown text={summary} labels={labels} onNavigate={onNavigate} />
      </div>
      {props.requiresStepUp && (
        <p className="mt-1">
          {text("ai.approval_stepup")} ({props.requiredAcr || "aal2"})
        </p>
      )}
      {props.expiresAt && (
        <p className="mt-1 text-muted-foreground">
          {text("ai.approval_expires")}: {expiryText(props.expiresAt, locale)}
        </p>
      )}
      {props.withReason && (
        <input
          className="selectable mt-1 h-6 w-full rounded border border-input bg-background px-1"
          placeholder={text("ai.approval_reason")}
          aria-label={text("ai.approval_reason")}
          value={reason}
          disabled={disabled}
          onChange={(e) => setReason(e.target.value)}
        />
      )}
      {challenge && (
        <div className="ai-stepup mt-1 flex flex-col gap-1">
          <p>
            <span className="ai-stepup-level font-medium">{challenge.requiredAcr || props.requiredAcr || "aal2"}</span>
            {left !== undefined && (
              <span className="ml-1 text-muted-foreground">{text("ai.challenge_expires_in", { seconds: left })}</span>
            )}
          </p>
          <select
            className="h-6 rounded border border-input bg-background px-1"
            value={method}
            disabled={disabled}
            onChange={(e) => setMethod(e.target.value)}
          >
            {challenge.availableMethods.map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
          </select>
          <input
            className="selectable h-6 rounded border border-input bg-background px-1"
            placeholder={text("ai.stepup_input_placeholder")}
            aria-label={text("ai.stepup_input_placeholder")}
            value={response}
            disabled={disabled}
            onChange={(e) => setResponse(e.target.value)}
          />
        </div>
      )}
      <div className="mt-2 flex gap-1">
        <button
          ref={approveRef}
          type="button"
          className="ai-approve rounded bg-primary px-2 py-0.5 text-primary-foreground disabled:opacity-50"
          disabled={disabled}
          onClick={() => onDecide(true, choice())}
        >
          {challenge ? text("ai.approval_verify_stepup") : text("ai.approval_approve")}
        </button>
        <button
          type="button"
          className="ai-reject rounded border border-border px-2 py-0.5 disabled:opacity-50"
          disabled={disabled}
          onClick={() => onDecide(false, choice())}
        >
          {text("ai.approval_reject")}
        </button>
      </div>
    </section>
  );
}
