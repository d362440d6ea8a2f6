// The answer while it streams: the received text revealed at the reading pace, cut into parts
// by the splitter so that only the tail redraws; code parts show as plain preformatted text.
import { memo, useEffect, useMemo, useRef, useState } from "react";
import { Markdown, type MarkdownLabels } from "./Markdown";
import { revealStep, storedWordsPerSecond, WPS_EVENT, wordsPerSecond } from "./reveal";
import { splitStreamIncremental, type SplitState, type StreamPart } from "./splitter";

/** Never ends a shown prefix between the two halves of a surrogate pair. */
function safeLength(text: string, n: number): number {
  if (n <= 0 || n >= text.length) return Math.max(0, Math.min(n, text.length));
  const c = text.charCodeAt(n - 1);
  return c >= 0xd800 && c <= 0xdbff ? n + 1 : n;
}

function useWordsPerSecond(): number {
  const [wps, setWps] = useState(storedWordsPerSecond);
  useEffect(() => {
    const onPrefs = (e: Event) => {
      const detail = (e as CustomEvent<{ wps?: unknown } | null>).detail;
      if (detail && "wps" in detail) setWps(wordsPerSecond(detail.wps));
    };
    window.addEventListener(WPS_EVENT, onPrefs);
    return () => window.removeEventListener(WPS_EVENT, onPrefs);
  }, []);
  return wps;
}

/** The shown length of `text`, grown frame by frame while text is waiting. */
export function usePacedLength(text: string, active: boolean): number {
  const wps = useWordsPerSecond();
  const [shown, setShown] = useState(0);
  const shownRef = useRef(0);
  const textRef = useRef(text);
  useEffect(() => {
    textRef.current = text;
  }, [text]);
  useEffect(() => {
    if (!active) return;
    let frame = 0;
    let last = 0;
    const tick = (time: number) => {
      const dt = last === 0 ? 16 : time - last;
      last = time;
      const target = textRef.current.length;
      if (shownRef.current < target) {
        shownRef.current = safeLength(textRef.current, revealStep(shownRef.current, target, dt, wps));
        setShown(shownRef.current);
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [active, wps]);
  return active ? Math.min(shown, text.length) : text.length;
}

const Part = memo(
  function Part({
    part,
    labels,
    onNavigate,
  }: {
    part: StreamPart;
    labels: MarkdownLabels;
    onNavigate: (path: string) => void;
  }) {
    if (part.kind === "code") {
      return (
        <div
          className="ai-code-block my-2 overflow-hidden rounded-md border border-border"
          data-language={part.language}
        >
          <div className="bg-secondary/60 px-2 py-1 text-[11px] text-muted-foreground">{part.language || "code"}</div>
          <pre className="max-h-[18rem] overflow-auto p-2 text-[12px] leading-relaxed">{part.text}</pre>
        </div>
      );
    }
    return <Markdown text={part.text} labels={labels} onNavigate={onNavigate} />;
  },
  (a, b) => a.part.kind === b.part.kind && a.part.start === b.part.start && a.part.text === b.part.text,
);

const lastSplits = new WeakMap<object, SplitState>();

export function StreamingAnswer({
  text,
  streaming,
  labels,
  onNavigate,
}: {
  text: string;
  streaming: boolean;
  labels: MarkdownLabels;
  onNavigate: (path: string) => void;
}) {
  const shown = usePacedLength(text, streaming);
  // The previous split, so that only the tail is split again as the text grows.
  const [owner] = useState(() => ({}));
  const shownText = text.slice(0, shown);
  const parts = useMemo(() => {
    const next = splitStreamIncremental(lastSplits.get(owner) ?? null, shownText);
    lastSplits.set(owner, next);
    return next.parts;
  }, [owner, shownText]);
  return (
    <div className="ai-streaming" data-streaming={streaming ? "true" : "false"}>
      {parts.map((part) => (
        <Part key={`${part.kind}:${part.start}`} part={part} labels={labels} onNavigate={onNavigate} />
      ))}
      {streaming && <span className="ai-caret" aria-hidden="true" />}
    </div>
  );
}
