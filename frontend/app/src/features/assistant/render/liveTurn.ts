// The live state of a running turn: the stages of the status timeline, the streamed text and
// reasoning, and the final reply. One per panel prefix and conversation, in a process-wide map
// whose subscribers hear at most once per animation frame (at once for the end).
import type { TokenUsage } from "../conversations/types";
import type { ChatReply, StreamEvent } from "../panel/service";

export interface TurnStage {
  id: string;
  at: number;
  task: "thinking" | "writing" | "tool";
  label?: string;
  groupId?: string;
  client?: boolean;
}

export interface TurnLiveState {
  key: string;
  isStreaming: boolean;
  stopped: boolean;
  error: string | null;
  streamText: string;
  reasoningText: string;
  stages: TurnStage[];
  usage: TokenUsage | null;
  turnStartedAt: number;
  thinkMs: number | null;
  result: ChatReply | null;
  openTools: number;
  clusterId: string | null;
}

export function startTurn(key: string, now: number): TurnLiveState {
  return {
    key,
    isStreaming: true,
    stopped: false,
    error: null,
    streamText: "",
    reasoningText: "",
    stages: [{ id: `${key}:0`, at: now, task: "thinking" }],
    usage: null,
    turnStartedAt: now,
    thinkMs: null,
    result: null,
    openTools: 0,
    clusterId: null,
  };
}

function addStage(state: TurnLiveState, stage: Omit<TurnStage, "id">): TurnStage[] {
  return [...state.stages, { ...stage, id: `${state.key}:${state.stages.length}` }];
}

/** The longer of two texts when one extends the other; the reply when the stream is empty. */
function consistentText(streamed: string, reply: string | undefined): string {
  if (reply === undefined) return streamed;
  if (streamed === "" || reply.startsWith(streamed)) return reply;
  return streamed;
}

export function applyEvent(state: TurnLiveState, event: StreamEvent, now: number): TurnLiveState {
  switch (event.type) {
    case "delta": {
      if (!event.text) return state;
      const first = state.streamText === "";
      return {
        ...state,
        streamText: state.streamText + event.text,
        thinkMs: first && state.thinkMs === null ? now - state.turnStartedAt : state.thinkMs,
        stages: first ? addStage(state, { at: now, task: "writing" }) : state.stages,
      };
    }
    case "tool": {
      if (event.status !== "running") {
        const openTools = Math.max(0, state.openTools - 1);
        return { ...state, openTools, clusterId: openTools === 0 ? null : state.clusterId };
      }
      let clusterId = state.clusterId;
      let stages = state.stages;
      if (state.openTools > 0 && clusterId === null) {
        clusterId = `g${now}`;
        const last = stages[stages.length - 1];
        if (last && last.task === "tool") stages = [...stages.slice(0, -1), { ...last, groupId: clusterId }];
      }
      const next = { ...state, stages };
      return {
        ...next,
        clusterId,
        openTools: state.openTools + 1,
        stages: addStage(next, {
          at: now,
          task: "tool",
          label: event.name,
          ...(clusterId ? { groupId: clusterId } : {}),
        }),
      };
    }
    case "client_tool_call":
      return { ...state, stages: addStage(state, { at: now, task: "tool", label: event.name, client: true }) };
    case "done": {
      const reply: ChatReply & { type?: string } = { ...event };
      delete reply.type;
      return {
        ...state,
        isStreaming: false,
        result: reply,
        streamText: consistentText(state.streamText, reply.reply),
        reasoningText: reply.reasoning ?? state.reasoningText,
        usage: reply.usage ?? state.usage,
        thinkMs: reply.reasoningDurationMs ?? state.thinkMs,
      };
    }
    case "error":
      return { ...state, isStreaming: false, error: event.error };
  }
}

export function endTurn(state: TurnLiveState, how: { stopped: true } | { error: string }): TurnLiveState {
  return "stopped" in how
    ? { ...state, isStreaming: false, stopped: true }
    : { ...state, isStreaming: false, error: how.error };
}

// The process-wide map of live turns.

type Listener = (state: TurnLiveState | null) => void;

interface Entry {
  state: TurnLiveState | null;
  listeners: Set<Listener>;
  frame: number | null;
  abort: (() => void) | null;
}

const turns = new Map<string, Entry>();

function entryOf(key: string): Entry {
  let entry = turns.get(key);
  if (!entry) {
    entry = { state: null, listeners: new Set(), frame: null, abort: null };
    turns.set(key, entry);
  }
  return entry;
}

const requestFrame = (fn: () => void): number =>
  typeof requestAnimationFrame === "function" ? requestAnimationFrame(fn) : (setTimeout(fn, 16) as unknown as number);
const cancelFrame = (id: number) => {
  if (typeof cancelAnimationFrame === "function") cancelAnimationFrame(id);
  clearTimeout(id);
};

function notify(entry: Entry, now: boolean): void {
  if (now) {
    if (entry.frame !== null) cancelFrame(entry.frame);
    entry.frame = null;
    for (const l of entry.listeners) l(entry.state);
    return;
  }
  if (entry.frame !== null) return;
  entry.frame = requestFrame(() => {
    entry.frame = null;
    for (const l of entry.listeners) l(entry.state);
  });
}

/** Starts a turn under `key`; a turn already running there is aborted first. */
export function beginLiveTurn(key: string, abort: () => void, now = Date.now()): void {
  const entry = entryOf(key);
  const previous = entry.abort;
  entry.abort = null;
  if (previous) previous();
  entry.state = startTurn(key, now);
  entry.abort = abort;
  notify(entry, true);
}

export function updateLiveTurn(key: string, event: StreamEvent, now = Date.now()): void {
  const entry = turns.get(key);
  if (!entry?.state) return;
  entry.state = applyEvent(entry.state, event, now);
  notify(entry, event.type === "done" || event.type === "error");
}

export function finishLiveTurn(key: string, how: { stopped: true } | { error: string }): void {
  const entry = turns.get(key);
  if (!entry?.state) return;
  entry.state = endTurn(entry.state, how);
  entry.abort = null;
  notify(entry, true);
}

export function clearLiveTurn(key: string): void {
  const entry = turns.get(key);
  if (!entry) return;
  entry.state = null;
  entry.abort = null;
  notify(entry, true);
}

export function liveTurn(key: string): TurnLiveState | null {
  return turns.get(key)?.state ?? null;
}

export function subscribeLiveTurn(key: string, listener: Listener): () => void {
  const entry = entryOf(key);
  entry.listeners.add(listener);
  return () => {
    entry.listeners.delete(listener);
  };
}
