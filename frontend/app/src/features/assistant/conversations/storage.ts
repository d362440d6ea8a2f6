// Conversations in local storage, one list per panel prefix (account and document). Reading
// drops approval requests whose time is up; a write that hits the storage quota gives up the
// oldest conversations, never the active one, and says how many went.
import type { ChatMessage, Conversation } from "./types";

export const TITLE_LIMIT = 50;

/** The storage prefix of a panel: "quiva_ai_dock" or "quiva_ai_full", account and document. */
export function panelPrefix(place: "dock" | "full", accountKey: string, documentKey: string | null): string {
  return `quiva_ai_${place}:${accountKey}:${documentKey ?? "none"}`;
}

/** Tenant and user id joined by ":", or "guest" without a user. */
export function accountKeyOf(user: Record<string, unknown> | null | undefined): string {
  if (!user) return "guest";
  const text = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
  return `${text(user.tenant)}:${text(user.id)}`;
}

function randomBase36(count: number): string {
  let out = "";
  for (let i = 0; i < count; i++) out += Math.floor(Math.random() * 36).toString(36);
  return out;
}

export function newConversationId(now = Date.now()): string {
  return now.toString(36) + randomBase36(5);
}

export function newConversation(title: string, now = Date.now()): Conversation {
  return { id: newConversationId(now), title, messages: [], updatedAt: new Date(now).toISOString() };
}

/** The first 50 characters (whole code points) of the first user message, "..." when cut. */
export function conversationTitle(messages: readonly ChatMessage[], emptyTitle: string): string {
  const first = messages.find((m) => m.role === "user");
  if (!first) return emptyTitle;
  return cutCodePoints(first.content, TITLE_LIMIT);
}

/** Cuts to at most `limit` UTF-16 units without splitting a surrogate pair; "..." when cut. */
export function cutCodePoints(text: string, limit: number): string {
  if (text.length <= limit) return text;
  let end = limit;
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return text.slice(0, end) + "...";
}

export type LoadedConversations =
  { status: "ok"; conversations: Conversation[]; activeId: string | null } | { status: "invalid" };

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function readableConversation(v: unknown): v is Conversation {
  return isRecord(v) && typeof v.id === "string" && Array.isArray(v.messages);
}

/** An approval request whose expiry lies at or before `now` is gone; so is its challenge. */
function dropExpiredRequest(message: ChatMessage, now: number): ChatMessage {
  const expiresAt = message.actionRequest?.expiresAt;
  if (typeof expiresAt !== "string") return message;
  const at = Date.parse(expiresAt);
  if (Number.isNaN(at) || at > now) return message;
  const rest = { ...message };
  delete rest.actionRequest;
  delete rest.stepUp;
  return rest;
}

function readItem(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/**
 * Reads the stored list. A value that is not JSON is "invalid" (the panel starts afresh); JSON
 * that is not a list counts as no list; entries that are not conversations are skipped.
 */
export function loadConversations(prefix: string, now = Date.now()): LoadedConversations {
  const raw = readItem(prefix + "_conversations");
  const activeId = readItem(prefix + "_active_id");
  if (raw === null) return { status: "ok", conversations: [], activeId };
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return { status: "invalid" };
  }
  if (!Array.isArray(parsed)) return { status: "ok", conversations: [], activeId };
  const conversations = parsed.filter(readableConversation).map((c) => ({
    ...c,
    title: typeof c.title === "string" ? c.title : "",
    updatedAt: typeof c.updatedAt === "string" ? c.updatedAt : "",
    messages: c.messages.filter(isRecord).map((m) => dropExpiredRequest(m as unknown as ChatMessage, now)),
  }));
  return { status: "ok", conversations, activeId };
}

function isQuotaError(error: unknown): boolean {
  if (!(error instanceof DOMException)) return false;
  return error.name === "QuotaExceededError" || error.name === "NS_ERROR_DOM_QUOTA_REACHED" || error.code === 22;
}

export interface SaveOutcome {
  /** The list as stored (shorter than given when the quota forced a trim). */
  stored: Conversation[];
  /** How many conversations were given up to make room. */
  trimmed: number;
  /** False when even the trimmed list could not be written. */
  saved: boolean;
}

function updatedTime(c: Conversation): number {
  const t = Date.parse(c.updatedAt);
  return Number.isNaN(t) ? 0 : t;
}

/**
 * Writes the list. On a quota error the conversation changed longest ago (other than the active
 * one) is dropped and the write tried again, until it fits or only the active one is left.
 */
export function saveConversations(
  prefix: string,
  conversations: readonly Conversation[],
  activeId: string | null,
): SaveOutcome {
  let list = [...conversations];
  let trimmed = 0;
  for (;;) {
    try {
      globalThis.localStorage.setItem(prefix + "_conversations", JSON.stringify(list));
      return { stored: list, trimmed, saved: true };
    } catch (error) {
      if (!isQuotaError(error)) return { stored: list, trimmed, saved: false };
      let oldest = -1;
      list.forEach((c, i) => {
        if (c.id === activeId) return;
        if (oldest < 0 || updatedTime(c) < updatedTime(list[oldest]!)) oldest = i;
      });
      if (oldest < 0) return { stored: list, trimmed, saved: false };
      list = list.filter((_, i) => i !== oldest);
      trimmed += 1;
    }
  }
}

export function saveActiveId(prefix: string, id: string): void {
  try {
    globalThis.localStorage.setItem(prefix + "_active_id", id);
  } catch {
    // Storage write failures are not reported.
  }
}
