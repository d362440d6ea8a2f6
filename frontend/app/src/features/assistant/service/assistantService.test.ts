import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../../bridge/fakeBridge";
import { t } from "../../../i18n";
import { useAppStore } from "../../../state/appStore";
import { createAssistantService, listModels, pageOfPath } from "./assistantService";
import type { ChatRequest, ChatStreamEvent } from "./types";

const encode = (text: string) => new TextEncoder().encode(text);

interface Sent {
  url: string;
  init: RequestInit;
  headers: Headers;
  body: unknown;
}

let sent: Sent[];
let replies: (() => Response)[];
let bridge: FakeBridge;

function sse(pieces: string[], onCancel?: () => void): Response {
  let i = 0;
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (i < pieces.length) controller.enqueue(encode(pieces[i++]!));
      else controller.close();
    },
    cancel: onCancel,
  });
  return new Response(body, { status: 200, headers: { "Content-Type": "text/event-stream" } });
}

const json = (status: number, body: unknown) => () =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

beforeEach(() => {
  sent = [];
  replies = [];
  bridge = installFakeBridge({ get_access_token: () => "tok-1", refresh_access_token: () => ({}) });
  useAppStore.setState({ user: { tenant: "t9", id: "u1", email: "m@example.it" } });
  vi.stubGlobal("fetch", (url: string, init: RequestInit) => {
    const headers = new Headers(init.headers);
    sent.push({ url, init, headers, body: init.body ? JSON.parse(String(init.body)) : undefined });
    const next = replies.shift();
    if (!next) throw new Error("unexpected request");
    return Promise.resolve(next());
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  useAppStore.setState({ user: null });
});

const request: ChatRequest = { messages: [{ role: "user", content: "Di cosa parla?" }], locale: "it", mode: "agent" };

function service(context = "Document: a.pdf") {
  return createAssistantService({ locale: "it", buildContext: () => Promise.resolve(context) });
}

async function stream(req: ChatRequest = request) {
  const events: ChatStreamEvent[] = [];
  const result = await service()
    .chatStream(req, undefined, (event) => events.push(event))
    .then(
      () => null,
      (error: Error) => error,
    );
  return { events, error: result };
}

describe("the streamed chat", () => {
  it("posts the request with the context, the bearer token and the stream headers, and hands over each event", async () => {
    replies.push(() =>
      sse([
        ': hello\n\ndata: {"type":"delta","text":"Cia',
        'o"}\n\ndata: {"type":"usage","n":1}\n\ndata: not json\n\ndata: [1]\n\n',
        'data: {"type":"tool","status":"running","name":"search"}\n\n',
        'data: [DONE]\n\ndata: {"type":"done","reply":"Ciao"}\n\n',
      ]),
    );
    const { events, error } = await stream();
    expect(error).toBeNull();
    expect(events).toEqual([
      { type: "delta", text: "Ciao" },
      { type: "tool", status: "running", name: "search" },
      { type: "done", reply: "Ciao" },
    ]);
    expect(sent).toHaveLength(1);
    expect(sent[0]!.url).toBe("https://api.quiva.bremtal.com/api/v1/ai/chat");
    expect(sent[0]!.init.method).toBe("POST");
    expect(sent[0]!.headers.get("Authorization")).toBe("Bearer tok-1");
    expect(sent[0]!.headers.get("Accept")).toBe("text/event-stream");
    expect(sent[0]!.headers.get("Content-Type")).toBe("application/json");
    expect(sent[0]!.body).toEqual({ ...request, context: "Document: a.pdf" });
  });

  it("stops reading after done and after error, cancelling the rest of the body", async () => {
    let cancelled = 0;
    replies.push(() =>
      sse(['data: {"type":"done","reply":"x"}\n\n', 'data: {"type":"delta","text":"late"}\n\n'], () => cancelled++),
    );
    expect((await stream()).events).toEqual([{ type: "done", reply: "x" }]);

    replies.push(() =>
      sse(
        [
          'data: {"type":"delta","text":"a"}\n\ndata: {"type":"error","error":"wallet exhausted"}\n\n',
          "data: more\n\n",
        ],
        () => cancelled++,
      ),
    );
    const { events, error } = await stream();
    expect(events).toEqual([
      { type: "delta", text: "a" },
      { type: "error", error: t("ai.error_no_credit") },
    ]);
    expect(error?.message).toBe(t("ai.error_no_credit"));
    expect(cancelled).toBe(2);
  });

  it("fails with the generic text and the status when the body ends without done or error", async () => {
    replies.push(() => sse(['data: {"type":"delta","text":"partial"}\n\n', 'data: {"type":"done"']));
    const { events, error } = await stream();
    expect(events).toEqual([{ type: "delta", text: "partial" }]);
    expect(error?.message).toBe(t("ai.error_generic", { status: 200 }));
  });

  it("turns a failed status into an error event and the same failure", async () => {
    const cases: [() => Response, string][] = [
      [json(402, {}), t("ai.error_no_credit")],
      [json(400, { error: { code: "wallet_empty" } }), t("ai.error_no_credit")],
      [json(429, { error: { message: "slow down" } }), t("ai.error_rate_limited")],
      [() => new Response(null, { status: 204 }), t("ai.error_generic", { status: 204 })],
    ];
    for (const [reply, text] of cases) {
      replies.push(reply);
      const { events, error } = await stream();
      expect(events).toEqual([{ type: "error", error: text }]);
      expect(error?.message).toBe(text);
    }
  });

  it("refreshes the token once after a 401, and a second 401 signs out with the session-expired text", async () => {
    replies.push(json(401, {}), () => sse(['data: {"type":"done","reply":"ok"}\n\n']));
    expect((await stream()).error).toBeNull();
    expect(sent).toHaveLength(2);
    expect(bridge.calls.filter((c) => c.cmd === "refresh_access_token")).toHaveLength(1);

    replies.push(json(401, {}), json(401, {}));
    const { error } = await stream();
    expect(error?.message).toBe(t("ai.error_session_expired"));
    expect(sent).toHaveLength(4);
    expect(bridge.calls.filter((c) => c.cmd === "refresh_access_token")).toHaveLength(2);
    expect(useAppStore.getState().user).toBeNull();
  });
});

describe("request preparation", () => {
  const image = (size: number) => ({ name: "a.png", size, type: "image/png", dataBase64: "" });

  it("refuses too many or too large attachments before anything is sent", async () => {
    for (const attachments of [[1, 1, 1, 1, 1].map(image), [image(1_000_000), image(1_000_000), image(97_153)]]) {
      const { error } = await stream({ ...request, attachments });
      expect(error?.message).toBe(t("ai.error_attachments"));
    }
    expect(sent).toEqual([]);
    replies.push(() => sse(['data: {"type":"done"}\n\n']));
    const fits = [image(1_000_000), image(1_000_000), image(97_152)];
    expect((await stream({ ...request, attachments: fits })).error).toBeNull();
  });

  it("sends a continuation exactly as given, and leaves out an empty context", async () => {
    const continuation: ChatRequest = { messages: request.messages, continuation: "c-1", clientToolResults: [] };
    replies.push(json(200, { reply: "done" }), json(200, { reply: "again" }));
    await expect(service().chat(continuation)).resolves.toEqual({ reply: "done" });
    await expect(service("").chat(request)).resolves.toEqual({ reply: "again" });
    expect(sent.map((s) => s.body)).toEqual([continuation, request]);
    expect(sent[0]!.headers.get("Accept")).toBeNull();
  });
});

describe("the models list", () => {
  it("is the checked data, and empty on any failure", async () => {
    replies.push(
      json(200, {
        data: [
          { id: "m1", name: "Orvel" },
          { id: "m1", name: "Again" },
        ],
      }),
    );
    await expect(listModels()).resolves.toEqual([{ id: "m1", name: "Orvel" }]);
    expect(sent[0]!.url).toBe("https://api.quiva.bremtal.com/api/v1/ai/models");
    replies.push(json(500, { data: [{ id: "m1", name: "Orvel" }] }), json(200, { models: [] }), () => {
      throw new TypeError("network down");
    });
    for (let i = 0; i < 3; i++) await expect(listModels()).resolves.toEqual([]);
  });
});

describe("navigation paths", () => {
  it("name a page by its 1-based number", () => {
    const cases: [string, number | null][] = [
      ["page/3", 2],
      ["/PAGE/12", 11],
      ["/page/0", 0],
      ["page/1", 0],
      ["pages/3", null],
      ["/page/", null],
      ["/page/3/x", null],
      ["page/-1", null],
      ["/document/3", null],
    ];
    for (const [path, page] of cases) expect(pageOfPath(path), path).toBe(page);
    const shown: number[] = [];
    const svc = createAssistantService({ locale: "it", showPage: (page) => shown.push(page) });
    svc.onNavigate("page/4");
    svc.onNavigate("pages/4");
    expect(shown).toEqual([3]);
  });
});
