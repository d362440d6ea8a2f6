import { describe, expect, it, vi } from "vitest";
import { accountKeyOf, conversationTitle, loadConversations, panelPrefix, saveConversations } from "./storage";
import type { Conversation } from "./types";

const conv = (id: string, updatedAt: string, content = "hello"): Conversation => ({
  id,
  title: content,
  updatedAt,
  messages: [{ role: "user", content }],
});

describe("conversation storage keys", () => {
  it("keeps one list per account and document, apart for the dock and the full page", () => {
    const account = accountKeyOf({ tenant: "t", id: "u", email: "a@b" });
    expect(panelPrefix("dock", account, "/home/a/D.pdf") + "_conversations").toBe(
      "quiva_ai_dock:t:u:/home/a/D.pdf_conversations",
    );
    expect(panelPrefix("full", account, null)).toBe("quiva_ai_full:t:u:none");
    expect(panelPrefix("dock", accountKeyOf(null), "/x.pdf")).toBe("quiva_ai_dock:guest:/x.pdf");

    const dock = panelPrefix("dock", account, "/d.pdf");
    const full = panelPrefix("full", account, "/d.pdf");
    const other = panelPrefix("dock", accountKeyOf({ tenant: "t", id: "v" }), "/d.pdf");
    saveConversations(dock, [conv("a", "2026-01-01T00:00:00Z")], "a");
    expect(loadConversations(dock)).toMatchObject({ status: "ok", conversations: [{ id: "a" }] });
    expect(loadConversations(full)).toEqual({ status: "ok", conversations: [], activeId: null });
    expect(loadConversations(other)).toEqual({ status: "ok", conversations: [], activeId: null });
  });
});

describe("conversation titles", () => {
  it.each([
    ["short", "Ciao", "Ciao"],
    ["exactly fifty", "x".repeat(50), "x".repeat(50)],
    ["sixty characters", "y".repeat(60), "y".repeat(50) + "..."],
    // A pair of surrogates across the 50th unit is not split.
    ["emoji at the cut", "z".repeat(49) + "😀tail", "z".repeat(49) + "..."],
  ])("%s", (_name, content, title) => {
    expect(conversationTitle([{ role: "user", content }], "Nuova conversazione")).toBe(title);
  });

  it("uses the empty title without a user message", () => {
    expect(conversationTitle([{ role: "assistant", content: "hi" }], "Nuova conversazione")).toBe(
      "Nuova conversazione",
    );
  });
});

describe("loading conversations", () => {
  const prefix = "quiva_ai_dock:t:u:/d.pdf";

  it("tells a value that is not JSON from one that is not a list", () => {
    localStorage.setItem(prefix + "_conversations", "{broken");
    expect(loadConversations(prefix)).toEqual({ status: "invalid" });
    localStorage.setItem(prefix + "_conversations", '{"id":"a"}');
    expect(loadConversations(prefix)).toMatchObject({ status: "ok", conversations: [] });
  });

  it("drops approval requests whose time is up and keeps the rest of the message", () => {
    const now = Date.parse("2026-06-01T12:00:00Z");
    const request = (expiresAt: string) => ({ actionId: "a", approvalToken: "tok", tool: "delete", expiresAt });
    const stored = [
      {
        id: "c1",
        title: "t",
        updatedAt: "2026-06-01T11:00:00Z",
        messages: [
          { role: "user", content: "go" },
          {
            role: "assistant",
            content: "expired",
            actionRequest: request("2026-06-01T11:59:59Z"),
            stepUp: { challengeId: "s" },
          },
          { role: "assistant", content: "open", actionRequest: request("2026-06-01T12:05:00Z") },
          { role: "assistant", content: "no expiry", actionRequest: { actionId: "b", approvalToken: "t2", tool: "x" } },
        ],
      },
    ];
    localStorage.setItem(prefix + "_conversations", JSON.stringify(stored));
    const loaded = loadConversations(prefix, now);
    if (loaded.status !== "ok") throw new Error("not loaded");
    const [, expired, open, noExpiry] = loaded.conversations[0]!.messages;
    expect(expired).toEqual({ role: "assistant", content: "expired" });
    expect(open!.actionRequest?.actionId).toBe("a");
    expect(noExpiry!.actionRequest?.actionId).toBe("b");
  });
});

describe("saving conversations under a full storage", () => {
  const prefix = "quiva_ai_full:t:u:none";

  /** A storage that refuses any value longer than `limit` characters with the quota error. */
  function limitStorage(limit: number) {
    const real = Storage.prototype.setItem;
    return vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key, value) {
      if (value.length > limit) throw new DOMException("full", "QuotaExceededError");
      real.call(this, key, value);
    });
  }

  it("trims the conversations changed longest ago, never the active one, and counts them", () => {
    const list = [
      conv("new", "2026-03-01T00:00:00Z", "n".repeat(300)),
      conv("active", "2026-01-01T00:00:00Z", "a".repeat(300)),
      conv("mid", "2026-02-01T00:00:00Z", "m".repeat(300)),
      conv("old", "2026-01-15T00:00:00Z", "o".repeat(300)),
    ];
    limitStorage(JSON.stringify(list.slice(0, 2)).length);
    const outcome = saveConversations(prefix, list, "active");
    expect(outcome).toMatchObject({ saved: true, trimmed: 2 });
    expect(outcome.stored.map((c) => c.id)).toEqual(["new", "active"]);
    const loaded = loadConversations(prefix);
    expect(loaded.status === "ok" && loaded.conversations.map((c) => c.id)).toEqual(["new", "active"]);
  });

  it("reports a failure when the active conversation alone does not fit", () => {
    limitStorage(10);
    const outcome = saveConversations(
      prefix,
      [conv("a", "2026-01-01T00:00:00Z"), conv("b", "2025-01-01T00:00:00Z")],
      "a",
    );
    expect(outcome).toMatchObject({ saved: false, trimmed: 1 });
  });
});
