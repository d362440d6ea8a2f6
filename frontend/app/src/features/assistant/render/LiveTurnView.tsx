// The running turn at the end of the transcript: the streaming answer and the live status. It
// follows the live state by itself, so that the panel around it does not redraw at every frame.
import type { ReactNode } from "react";
import type { MarkdownLabels } from "./Markdown";
import { StreamingAnswer, useLiveTurn } from "./StreamingAnswer";
import { TurnStatus } from "./TurnStatus";

export function LiveTurnView({
  liveKey,
  locale,
  labels,
  onNavigate,
  onGrow,
  children,
}: {
  liveKey: string;
  locale: string;
  labels: MarkdownLabels;
  onNavigate: (path: string) => void;
  onGrow?: () => void;
  /** Shown under the status line (the turn's tool calls so far). */
  children?: ReactNode;
}) {
  const live = useLiveTurn(liveKey);
  if (live === null) return null;
  return (
    <div className="ai-live my-2" data-role="assistant">
      {live.streamText !== "" && (
        <StreamingAnswer
          text={live.streamText}
          streaming={live.isStreaming}
          labels={labels}
          onNavigate={onNavigate}
          onGrow={onGrow}
        />
      )}
      <TurnStatus state={live} locale={locale} />
      {children}
    </div>
  );
}
