// The live status of a running turn: what the assistant is doing now, how long it has taken,
// and, unfolded, its reasoning and the timeline of its stages.
import { useEffect, useState } from "react";
import { statusText } from "../panel/texts";
import { meterTime, offsetTime, tokenCount } from "./format";
import type { TurnLiveState, TurnStage } from "./liveTurn";

export const STUCK_MS = 12_000;

function stageText(locale: string, stage: TurnStage, groupSize: number): string {
  if (stage.task === "tool") {
    if (groupSize > 1) return statusText(locale, "usingToolsParallel", { count: groupSize });
    if (stage.client) return `${stage.label ?? ""}…`;
    return statusText(locale, "usingTool", { name: stage.label ?? "" });
  }
  return statusText(locale, stage.task === "writing" ? "orb.shaping" : "orb.composing");
}

function groupSize(stages: readonly TurnStage[], stage: TurnStage): number {
  return stage.groupId ? stages.filter((s) => s.groupId === stage.groupId).length : 1;
}

export function useNow(intervalMs: number, active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    const timer = window.setInterval(() => setNow(Date.now()), intervalMs);
    return () => window.clearInterval(timer);
  }, [intervalMs, active]);
  return now;
}

/** Timeline entries: consecutive stages of one group make one entry. */
function timeline(stages: readonly TurnStage[]): TurnStage[][] {
  const out: TurnStage[][] = [];
  for (const stage of stages) {
    const last = out[out.length - 1];
    if (last && stage.groupId && last[0]!.groupId === stage.groupId) last.push(stage);
    else out.push([stage]);
  }
  return out;
}

export function TurnStatus({ state, locale }: { state: TurnLiveState; locale: string }) {
  const [open, setOpen] = useState(false);
  const now = useNow(200, state.isStreaming);
  const elapsed = now - state.turnStartedAt;
  const last = state.stages[state.stages.length - 1]!;
  const first = stageText(locale, last, groupSize(state.stages, last));
  const second =
    state.streamText !== ""
      ? statusText(locale, "writingPhase")
      : elapsed >= STUCK_MS
        ? statusText(locale, "reasoningStuck")
        : statusText(locale, "reasoningPhase");
  const tokens = state.usage ? state.usage.promptTokens + state.usage.completionTokens : 0;
  const entries = timeline(state.stages);
  return (
    <div className="ai-turn-status my-2 text-[12px]">
      <button
        type="button"
        className="flex w-full flex-col items-start rounded-md px-2 py-1 text-left hover:bg-secondary"
        aria-expanded={open}
        aria-label={statusText(locale, "reasoningDetails")}
        onClick={() => setOpen((v) => !v)}
      >
        <span className="ai-status-first font-medium">{first}</span>
        <span className="ai-status-second text-muted-foreground">
          {second} · <span className="tabular-nums">{meterTime(elapsed)}</span>
          {tokens > 0 && <> · {statusText(locale, "meterTokens", { count: tokenCount(tokens) })}</>}
        </span>
      </button>
      {open && (
        <div className="ai-status-details mt-1 rounded-md border border-border p-2">
          {state.reasoningText && (
            <div className="mb-2 max-h-[14rem] overflow-auto whitespace-pre-wrap text-muted-foreground">
              {state.reasoningText}
            </div>
          )}
          <p className="mb-1 font-medium">{statusText(locale, "reasoningTimeline")}</p>
          <ol className="space-y-0.5">
            {entries.map((group, i) => {
              const isLast = i === entries.length - 1;
              const at = group[0]!.at;
              const time = isLast
                ? `${offsetTime(now - at)} · ${statusText(locale, "reasoningNow")}`
                : `+${offsetTime(at - state.turnStartedAt)}`;
              return (
                <li key={group[0]!.id} className="flex justify-between gap-2">
                  <span>
                    {group.length > 1
                      ? `${statusText(locale, "inParallel")}: ${group.map((s) => stageText(locale, s, 1)).join(", ")}`
                      : stageText(locale, group[0]!, 1)}
                  </span>
                  <span className="tabular-nums text-muted-foreground">{time}</span>
                </li>
              );
            })}
          </ol>
        </div>
      )}
    </div>
  );
}
