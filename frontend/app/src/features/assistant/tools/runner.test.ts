import { describe, expect, it, vi } from "vitest";
import type { ClientToolCall, ToolCallRecord } from "../service/types";
import { DECLINED } from "./approval";
import type { DocumentWatch, ShownDocument } from "./guard";
import { readableToolName, runClientCalls, toolLabel, type ApprovalPrompt, type RunnerHost } from "./runner";
import type { ToolBody } from "./runtime";
import { ToolError, type AssistantMode } from "./types";

function fakeWatch(initial: ShownDocument = { path: "/d/a.pdf", version: 1 }) {
  let shown = initial;
  const listeners = new Set<() => void>();
  const watch: DocumentWatch = {
    current: () => shown,
    subscribe: (l) => (listeners.add(l), () => listeners.delete(l)),
    open: async (path) => {
      shown = { path, version: 1 };
      listeners.forEach((l) => l());
    },
  };
  const show = (next: ShownDocument) => {
    shown = next;
    listeners.forEach((l) => l());
  };
  return { watch, show, listeners };
}

interface Setup {
  bodies?: Record<string, ToolBody>;
  approve?: (prompt: ApprovalPrompt) => boolean | Promise<boolean>;
  pageCount?: number;
}

function host({ bodies = {}, approve = () => true, pageCount = 3 }: Setup = {}) {
  const { watch, show, listeners } = fakeWatch();
  const entries: ToolCallRecord[] = [];
  const prompts: ApprovalPrompt[] = [];
  const runner: RunnerHost = {
    watch,
    callContext: () => ({ pageCount }),
    confirmFacts: () => ({ indexPageCount: pageCount, skeletonSize: (n) => n * pageCount }),
    label: (name) => `L:${name}`,
    confirmText: (c) => `T:${c.key}:${c.text}`,
    genericConfirm: (label) => `Run ${label}?`,
    approve: async (prompt) => {
      prompts.push(prompt);
      return approve(prompt);
    },
    report: (entry) => entries.push({ ...entry }),
    body: (name) => bodies[name],
  };
  return { runner, entries, prompts, show, listeners };
}

const call = (name: string, args = "", id = `c-${name}`): ClientToolCall => ({ id, name, arguments: args });

const run = (
  calls: ClientToolCall[],
  runner: RunnerHost,
  mode: AssistantMode = "agent",
  signal = new AbortController().signal,
) => runClientCalls(calls, { mode, signal, host: runner });

describe("client tool runner", () => {
  const info: ToolBody = async () => ({ page_count: 3 });
  const highlight: ToolBody = async (args) => ({ highlighted: 2, pages: String(args.page ?? "1") });
  const summarize: ToolBody = async (args) => `skeleton ${String(args.chars_per_page)}`;
  const compress: ToolBody = async () => ({ ok: true, saved: 10 });
  const bodies = { get_document_info: info, highlight, summarize_document: summarize, compress };

  it.each([
    // [case, call, mode, approval answer, expected result or error, asked]
    ["unknown tool", call("format_disk"), "agent", true, { error: "Unknown client tool: format_disk" }, false],
    ["bad JSON", call("highlight", "{query:"), "agent", true, { error: "Invalid JSON arguments for highlight" }, false],
    [
      "missing argument",
      call("highlight", "{}"),
      "agent",
      true,
      { error: expect.stringContaining('"query" is required') },
      false,
    ],
    [
      "page past the end",
      call("highlight", '{"query":"x","page":9}'),
      "agent",
      true,
      { error: "Invalid page number. The document has 3 pages." },
      false,
    ],
    ["blank arguments", call("get_document_info", "  "), "agent", true, { result: '{"page_count":3}' }, false],
    [
      "info mode runs nothing",
      call("get_document_info"),
      "info",
      true,
      { error: expect.stringContaining("info mode") },
      false,
    ],
    [
      "plan mode refuses a write tool",
      call("highlight", '{"query":"x"}'),
      "plan",
      true,
      { error: expect.stringContaining("Plan mode") },
      false,
    ],
    ["plan mode runs a read tool", call("get_document_info"), "plan", true, { result: '{"page_count":3}' }, false],
    ["approval declined", call("summarize_document"), "agent", false, { error: DECLINED }, true],
    [
      "approval given",
      call("summarize_document", '{"chars_per_page":50}'),
      "agent",
      true,
      { result: "skeleton 100" },
      true,
    ],
    ["bypass does not ask", call("summarize_document"), "bypass", false, { result: "skeleton 400" }, false],
    ["bypass still asks for a critical tool", call("compress"), "bypass", false, { error: DECLINED }, true],
    ["critical tool approved", call("compress"), "agent", true, { result: '{"ok":true,"saved":10}' }, true],
  ] as const)("%s", async (_, c, mode, answer, expected, asked) => {
    const h = host({ bodies, approve: () => answer });
    const results = await run([c], h.runner, mode);
    expect(results).toEqual([{ id: c.id, name: c.name, ...expected, durationMs: expect.any(Number) }]);
    expect(h.prompts.length > 0).toBe(asked);
    // Every call is reported running, then finished with the same outcome.
    expect(h.entries).toEqual([
      { id: c.id, name: c.name, arguments: c.arguments },
      { id: c.id, name: c.name, arguments: c.arguments, ...expected, durationMs: expect.any(Number) },
    ]);
    expect(h.listeners.size).toBe(0);
  });

  it("asks with the confirmation text, the generic question otherwise, and focuses by risk", async () => {
    const h = host({ bodies });
    await run([call("summarize_document", '{"chars_per_page":2000}'), call("compress")], h.runner);
    expect(h.prompts).toEqual([
      {
        id: "c-summarize_document",
        name: "summarize_document",
        label: "L:summarize_document",
        risk: "medium",
        summary:
          "T:ai.confirm_summarize:I will pass the model an extract of all 3 pages, about 4 thousand characters. Go ahead?",
        focusApprove: true,
      },
      expect.objectContaining({
        name: "compress",
        risk: "critical",
        focusApprove: false,
        summary: expect.stringContaining("T:ai.confirm_compress"),
      }),
    ]);
    const generic = host({ bodies: { save_as: compress } });
    const original = generic.runner.confirmFacts;
    generic.runner.confirmFacts = () => {
      throw new Error("no facts");
    };
    await run([call("save_as")], generic.runner);
    expect(generic.prompts[0]!.summary).toBe("Run L:save_as?");
    generic.runner.confirmFacts = original;
  });

  it("checks the arguments again after the approval, against the document as it is then", async () => {
    let pages = 3;
    const h = host({ bodies: { ...bodies, delete_pages: compress } });
    h.runner.callContext = () => ({ pageCount: pages });
    h.runner.approve = async () => {
      pages = 2;
      return true;
    };
    const [result] = await run([call("delete_pages", '{"pages":[3]}')], h.runner);
    expect(result).toMatchObject({ error: "Invalid page number. The document has 2 pages." });
  });

  it("gives a failed body's message, a command failure's message, and caps long results", async () => {
    const h = host({
      bodies: {
        get_document_info: async () => {
          throw new ToolError("ai.tools_no_document", "No document is open.");
        },
        get_outline: () => Promise.reject({ code: "pdf", message: "Cannot open the PDF: damaged" }),
        get_page_text: async () => ({ text: "x".repeat(7000) }),
        summarize_document: async () => "y".repeat(9000),
        go_to_page: async () => undefined,
      },
    });
    const results = await run(
      [
        call("get_document_info"),
        call("get_outline"),
        call("get_page_text", '{"page":1}'),
        call("summarize_document"),
        call("go_to_page", '{"page":2}'),
      ],
      h.runner,
      "bypass",
    );
    expect(results.map((r) => r.error ?? r.result!.length)).toEqual([
      "No document is open.",
      "Cannot open the PDF: damaged",
      6000 + "\n…[risultato troncato: altri 1012 caratteri. Chiedi una porzione più piccola.]".length,
      8000 + "\n…[truncated, 1000 more chars]".length,
      11,
    ]);
    expect(results[4]!.result).toBe('{"ok":true}');
  });

  it("stops the whole run on Stop during a body, during an approval, and before the next call", async () => {
    const during = new AbortController();
    const later = vi.fn(async () => ({}));
    const h = host({
      bodies: {
        get_document_info: async () => {
          during.abort();
          return {};
        },
        get_outline: later,
      },
    });
    await expect(
      run([call("get_document_info"), call("get_outline")], h.runner, "agent", during.signal),
    ).rejects.toMatchObject({
      name: "AbortError",
    });
    expect(later).not.toHaveBeenCalled();

    const waiting = new AbortController();
    const card = host({ bodies, approve: () => new Promise<boolean>(() => {}) });
    const pending = run([call("summarize_document"), call("get_document_info")], card.runner, "agent", waiting.signal);
    await vi.waitFor(() => expect(card.prompts).toHaveLength(1));
    waiting.abort();
    await expect(pending).rejects.toMatchObject({ name: "AbortError" });
    expect(card.entries.filter((e) => e.name === "get_document_info")).toEqual([]);
  });

  it("stops the run when the document on screen changes under a tool", async () => {
    const h = host();
    const later = vi.fn(async () => ({}));
    h.runner.body = (name) =>
      name === "get_document_info"
        ? async (_args, ctx) => {
            h.show({ path: "/d/other.pdf", version: 1 });
            await ctx.guard.step(async () => 1);
            return {};
          }
        : later;
    await expect(run([call("get_document_info"), call("get_outline")], h.runner)).rejects.toMatchObject({
      name: "AbortError",
      message: "Operation cancelled",
    });
    expect(later).not.toHaveBeenCalled();
    expect(h.listeners.size).toBe(0);
  });

  it("labels a tool by its translation, else by its readable name", () => {
    expect(toolLabel("highlight", (k) => (k === "ai.tool_highlight" ? "Evidenzia" : undefined))).toBe("Evidenzia");
    expect(toolLabel("find_passages", () => undefined)).toBe("Find passages");
    expect(readableToolName("get-page_text")).toBe("Get page text");
  });
});
