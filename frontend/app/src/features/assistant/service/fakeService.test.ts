// The streamed chat over a real connection to the loopback fake of the web service (started here),
// with its bytes cut mid-line and mid-character and sent with delays.
import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import { resolve } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge } from "../../../bridge/fakeBridge";
import { t } from "../../../i18n";
import { useAppStore } from "../../../state/appStore";
import { createAssistantService, listModels } from "./assistantService";
import { apiBase, setApiBase } from "./endpoints";
import type { ChatStreamEvent } from "./types";

const script = resolve(__dirname, "../../../../../../tests/services/fake_service.py");
let fake: ChildProcess;
let origin = "";
const defaultBase = apiBase();

beforeAll(async () => {
  fake = spawn("python3", [script], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: fake.stdout! });
  origin = await new Promise<string>((resolve) => lines.once("line", (port) => resolve(`http://127.0.0.1:${port}`)));
  setApiBase(origin + "/");
}, 120_000);

afterAll(() => {
  setApiBase(defaultBase);
  fake.stdin?.end();
});

beforeEach(async () => {
  installFakeBridge({ get_access_token: () => "tok-9", refresh_access_token: () => ({}) });
  useAppStore.setState({ user: { tenant: "t1", id: "u2" } });
  await fetch(`${origin}/test/ai/reset`, { method: "POST" });
});

const setChat = (...chat: unknown[]) =>
  fetch(`${origin}/test/ai/set`, { method: "POST", body: JSON.stringify({ chat }) });

async function log(): Promise<Record<string, unknown>[]> {
  const text = await (await fetch(`${origin}/test/ai/log`)).text();
  return text ? text.split("\n").map((line) => JSON.parse(line) as Record<string, unknown>) : [];
}

async function stream() {
  const service = createAssistantService({ locale: "it", buildContext: () => Promise.resolve("Document: a.pdf") });
  const events: ChatStreamEvent[] = [];
  const error = await service
    .chatStream({ messages: [{ role: "user", content: "Ciao" }] }, undefined, (e) => events.push(e))
    .then(
      () => null,
      (e: Error) => e,
    );
  return { events, error };
}

describe("the streamed chat against the fake service", () => {
  const events = [
    { type: "delta", text: "Perché è così? " },
    { type: "delta", text: "Ecco 𝄞 ☕" },
    { type: "usage", promptTokens: 3 },
    { type: "done", reply: "Perché è così? Ecco 𝄞 ☕" },
  ];

  it("reads events cut at every byte, with comments and [DONE], and sends the request as the service expects", async () => {
    for (const cut of [1, 2, 5]) {
      await setChat({ kind: "sse", events, done: true, comments: true, cut, delay_ms: cut === 5 ? 2 : 0 });
      const result = await stream();
      expect(result.error, `cut ${cut}`).toBeNull();
      expect(result.events.map((e) => e.type)).toEqual(["delta", "delta", "done"]);
      expect(result.events[1]).toEqual({ type: "delta", text: "Ecco 𝄞 ☕" });
    }
    const [first] = await log();
    expect(first).toMatchObject({
      method: "POST",
      path: "/api/v1/ai/chat",
      authorization: "Bearer tok-9",
      accept: "text/event-stream",
      content_type: "application/json",
      body: { messages: [{ role: "user", content: "Ciao" }], context: "Document: a.pdf" },
    });
  });

  it("fails on an early close and maps failure replies", async () => {
    await setChat({ kind: "sse", events: events.slice(0, 2), close_early: true, cut: 7 });
    const early = await stream();
    expect(early.events).toEqual([events[0]]);
    expect(early.error?.message).toBe(t("ai.error_generic", { status: 200 }));

    await setChat({ kind: "json", status: 402, body: {} }, { kind: "json", status: 429, body: {} });
    expect((await stream()).error?.message).toBe(t("ai.error_no_credit"));
    expect((await stream()).error?.message).toBe(t("ai.error_rate_limited"));
  });

  it("transcribes and speaks", async () => {
    await fetch(`${origin}/test/ai/set`, { method: "POST", body: JSON.stringify({ transcript: "Quante pagine?" }) });
    const service = createAssistantService({ locale: "it" });
    await expect(
      service.transcribe({ dataBase64: btoa("webm bytes"), mimeType: "audio/webm;codecs=opus", language: "it" }),
    ).resolves.toEqual({ text: "Quante pagine?" });
    const audio = new Uint8Array(await service.speak({ text: "Dodici." }));
    // An MPEG audio frame starts with eleven set bits.
    expect(audio.length).toBeGreaterThan(1000);
    expect([audio[0], audio[1]! & 0xe0]).toEqual([0xff, 0xe0]);
    expect(await log()).toMatchObject([
      {
        path: "/api/v1/ai/transcribe",
        authorization: "Bearer tok-9",
        body: { mimeType: "audio/webm;codecs=opus", language: "it", dataBase64: btoa("webm bytes").length },
      },
      { path: "/api/v1/ai/speak", body: { text: "Dodici." } },
    ]);
  });

  it("lists the service's models", async () => {
    await expect(listModels()).resolves.toEqual([
      { id: "orvel-auto", name: "Orvel", version: "4.1", efforts: ["low", "medium", "high"] },
      { id: "orvel-max", name: "Orvel Max", efforts: ["low", "medium", "high", "max"] },
    ]);
  });
});
