// The answer while it streams: the received text revealed at the reading pace, cut into parts
// by the splitter so that only the tail redraws; code parts show as plain preformatted text.
// Each reveal step is drawn inside its animation frame, so that the frame lays the page out
// once; the live state's notifications re-render this view alone, not the whole panel. A step
// that only adds plain characters to the text the tail ends in (letters and spaces of a
// paragraph or table cell, anything but a fence mark in open code) writes them into that text
// node and renders nothing: Markdown would draw the same.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { flushSync } from "react-dom";
import { liveTurn, subscribeLiveTurn, type TurnLiveState } from "./liveTurn";
import { Markdown, prepareMarkdown, trailingText, type MarkdownLabels } from "./Markdown";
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

/**
 * The shown length of `text`, grown frame by frame while text is waiting. `append`, when given,
 * is offered each step first (from the shown length to the next); when it takes the step, the
 * step is not rendered and the returned length stays where it was.
 */
export function usePacedLength(
  text: string,
  active: boolean,
  append?: (from: number, to: number, text: string) => boolean,
): number {
  const wps = useWordsPerSecond();
  const [shown, setShown] = useState(0);
  const shownRef = useRef(0);
  const textRef = useRef(text);
  const appendRef = useRef(append);
  useEffect(() => {
    textRef.current = text;
  }, [text]);
  useEffect(() => {
    appendRef.current = append;
  }, [append]);
  useEffect(() => {
    if (!active) return;
    let frame = 0;
    let last = 0;
    const tick = (time: number) => {
      const dt = last === 0 ? 16 : time - last;
      last = time;
      const target = textRef.current.length;
      if (shownRef.current < target) {
        const from = shownRef.current;
        shownRef.current = safeLength(textRef.current, revealStep(from, target, dt, wps));
        if (!appendRef.current?.(from, shownRef.current, textRef.current)) flushSync(() => setShown(shownRef.current));
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [active, wps]);
  return active ? Math.min(shown, text.length) : text.length;
}

/**
 * Parses (and highlights) the finished parts of the received text in tasks of their own, a part
 * per task, so that the parts revealed later and the whole answer at the end find their trees
 * (and the answer its drawings) ready; frames keep priority. The received text is split as it grows (only its tail again),
 * and the last two parts, which more text may still change, are left to the reveal.
 */
function usePreparedParts(text: string, labels: MarkdownLabels, onNavigate: (path: string) => void): void {
  const latest = useRef(text);
  const drawnWith = useRef({ labels, onNavigate });
  useEffect(() => {
    drawnWith.current = { labels, onNavigate };
  }, [labels, onNavigate]);
  const timer = useRef<number | null>(null);
  const prepared = useRef(new Set<string>());
  const split = useRef<{ of: string; state: SplitState | null }>({ of: "", state: null });
  useEffect(() => {
    latest.current = text;
    if (timer.current !== null) return;
    const step = () => {
      if (split.current.state === null || split.current.of !== latest.current) {
        split.current = { of: latest.current, state: splitStreamIncremental(split.current.state, latest.current) };
      }
      const { text: received, parts } = split.current.state!;
      const next = parts
        .slice(0, -2)
        .map((part) => received.slice(part.start, part.end))
        .find((source) => !prepared.current.has(source));
      if (next === undefined) {
        timer.current = null;
        return;
      }
      prepared.current.add(next);
      prepareMarkdown(next, drawnWith.current.labels, drawnWith.current.onNavigate);
      timer.current = window.setTimeout(step, 0);
    };
    timer.current = window.setTimeout(step, 0);
  }, [text]);
  useEffect(
    () => () => {
      if (timer.current !== null) window.clearTimeout(timer.current);
    },
    [],
  );
}

const Part = memo(
  function Part({
    part,
    labels,
    onNavigate,
  }: {
    part: StreamPart;
    source: string;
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
  (a, b) =>
    a.part.kind === b.part.kind &&
    a.part.start === b.part.start &&
    a.source === b.source &&
    a.labels === b.labels &&
    a.onNavigate === b.onNavigate,
);

const lastSplits = new WeakMap<object, SplitState>();
const tails = new WeakMap<object, Tail>();

// Characters that never change what Markdown makes of the text before them, nor are changed by
// what follows, when they only lengthen a run of plain text: no mark, no line end, no character
// of a link, an address or an entity.
const PLAIN_RUN = /^[\p{L}\p{N} ,'"?%€$]*$/u;
const CODE_RUN = /^[^`~\r]*$/;

/** The drawn text the tail ends in, which plain characters may lengthen in place. */
interface Tail {
  node: Text;
  /** The node's text as rendered. */
  base: string;
  /** The shown length it was rendered for. */
  at: number;
  kind: "markdown" | "code";
  /** Source spaces after the drawn text (Markdown drops them at the end of a block). */
  trail: string;
}

/** The last text node under `root` that is not only white space. */
function lastTextNode(root: Node): Text | null {
  for (let child = root.lastChild; child; child = child.previousSibling) {
    if (child.nodeType === Node.TEXT_NODE) {
      if (/\S/.test((child as Text).data)) return child as Text;
    } else {
      const found = lastTextNode(child);
      if (found) return found;
    }
  }
  return null;
}

/** Finds the tail text of a render of `split` drawn in `container`. */
function tailOf(container: HTMLElement, split: SplitState, shown: number): Tail | null {
  const part = split.parts[split.parts.length - 1];
  const element = container.children[split.parts.length - 1];
  if (!part || !element || split.text.length !== shown) return null;
  if (part.kind === "code") {
    const node = element.querySelector("pre")?.firstChild;
    if (part.closed || !node || node.nodeType !== Node.TEXT_NODE || (node as Text).data !== part.text) return null;
    return { node: node as Text, base: part.text, at: shown, kind: "code", trail: "" };
  }
  const end = trailingText(part.text);
  const node = end && lastTextNode(element);
  if (!end || !node || node.data !== end.value) return null;
  return { node, base: end.value, at: shown, kind: "markdown", trail: end.trail };
}

export function StreamingAnswer({
  text,
  streaming,
  labels,
  onNavigate,
  onGrow,
}: {
  text: string;
  streaming: boolean;
  labels: MarkdownLabels;
  onNavigate: (path: string) => void;
  /** Called once the newly shown text is in the page (in the same frame). */
  onGrow?: () => void;
}) {
  const container = useRef<HTMLDivElement>(null);
  // The view's own key to its previous split and its tail.
  const [owner] = useState(() => ({}));
  // A step within the tail's text run: written into its node, the view not rendered again.
  const append = useCallback(
    (from: number, to: number, received: string) => {
      const t = tails.get(owner);
      if (!t || from < t.at || !t.node.isConnected || received.includes("\r")) return false;
      const added = received.slice(t.at, to);
      if (t.kind === "code") {
        if (!CODE_RUN.test(added)) return false;
        t.node.data = t.base + added;
      } else {
        if (!PLAIN_RUN.test(added) || !PLAIN_RUN.test(received.charAt(t.at - 1))) return false;
        t.node.data = t.base + (t.trail + added).replace(/ +$/, "");
      }
      onGrow?.();
      return true;
    },
    [owner, onGrow],
  );
  const shown = usePacedLength(text, streaming, append);
  usePreparedParts(text, labels, onNavigate);
  // A render that moves the shown length first puts the tail's node back as React left it, so
  // that React, which compares with what it rendered, writes whatever differs.
  const written = tails.get(owner);
  if (written && written.at !== shown) {
    written.node.data = written.base;
    tails.delete(owner);
  }
  const shownText = text.slice(0, shown);
  const split = useMemo(() => {
    const next = splitStreamIncremental(lastSplits.get(owner) ?? null, shownText);
    lastSplits.set(owner, next);
    return next;
  }, [owner, shownText]);
  useLayoutEffect(() => {
    onGrow?.();
  }, [split, onGrow]);
  useLayoutEffect(() => {
    const found = streaming && container.current ? tailOf(container.current, split, shown) : null;
    if (found) tails.set(owner, found);
    else tails.delete(owner);
  }, [owner, split, shown, streaming, labels, onNavigate]);
  return (
    <div ref={container} className="ai-streaming" data-streaming={streaming ? "true" : "false"} aria-busy={streaming}>
      {split.parts.map((part) => (
        <Part
          key={`${part.kind}:${part.start}`}
          part={part}
          source={split.text.slice(part.start, part.end)}
          labels={labels}
          onNavigate={onNavigate}
        />
      ))}
      {streaming && <span className="ai-caret" aria-hidden="true" />}
    </div>
  );
}

/** The live state of the turn under `key`, re-read at each of its notifications. */
export function useLiveTurn(key: string): TurnLiveState | null {
  return useSyncExternalStore(
    useCallback((notify: () => void) => subscribeLiveTurn(key, notify), [key]),
    () => liveTurn(key),
  );
}

/** Whether a turn is live under `key`; changes only when one starts or ends. */
export function useLiveTurnPresent(key: string): boolean {
  return useSyncExternalStore(
    useCallback((notify: () => void) => subscribeLiveTurn(key, notify), [key]),
    () => liveTurn(key) !== null,
  );
}
