// Dictation and read-aloud in the real window: WebKit's generated microphone is recorded, the
// fake service's transcript goes out as the message, and the fake's spoken answer (an MP3) plays
// to its end in the web view.
import { mkdirSync, realpathSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { pageHelpers } from "./page.mjs";
import { writeTextPdf } from "./pdf-fixture.mjs";
import { dockHelpers, openWithDock, signIn, startAssistantServices, streamedReply } from "./assistant-dock.mjs";
import { finish, sleep, startDriver, test, waitFor } from "./webdriver.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const work = process.env.E2E_WORK;

const { fake, set, logOf } = await startAssistantServices(work, binary);

const docs = join(work, "docs");
mkdirSync(docs, { recursive: true });
const fixture = join(docs, "voce.pdf");
writeTextPdf(fixture, { pages: [["Totale: 12 pagine"]] });
const path = realpathSync(fixture);

const reply = streamedReply;

let page;
const { evaluate, shot, clickNamed } = pageHelpers(() => page, { artefacts, prefix: "assistant-voice" });
const { dock, ask, answers, errorText, idle } = dockHelpers(evaluate);
const dictation = `${dock}?.querySelector("button.ai-dictation")`;
const dictationState = () => evaluate(`return ${dictation}?.dataset.state ?? null;`);
const questions = () =>
  evaluate(`return [...${dock}.querySelectorAll('.ai-transcript [data-role="user"] p')].map((e) => e.innerText.trim());`);
/** What the page's audio players did: each play() with the events of its element since. */
const players = () => evaluate(`return window.__voicePlayers ?? [];`);

const driver = await startDriver();
try {
  page = await driver.newSession(binary, []);
  await waitFor("the home screen", () => evaluate(`return !!document.querySelector("[data-home-screen]");`), 20000);
  await signIn(page, evaluate);
  await openWithDock(evaluate, path, dictation, "the dock's dictation button");
  // Every player the page starts is watched: its source and the events it went through.
  await evaluate(`
    window.__voicePlayers = [];
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () {
      const entry = { src: this.src, events: [] };
      window.__voicePlayers.push(entry);
      for (const name of ["playing", "ended", "error"])
        this.addEventListener(name, () => entry.events.push(name + (name === "error" ? ":" + (this.error?.code ?? "") : "")), { once: true });
      const started = play.call(this);
      started.catch((e) => entry.events.push("refused:" + e.name));
      return started;
    };
    return true;`);

  await test("a dictated question is sent as the message, and its answer spoken with read-aloud off", async () => {
    await set({ transcript: "  Quante pagine ha il documento?  ", chat: [reply("Il documento ha **12** pagine.")] });
    assert.equal(await evaluate(`return ${dock}.querySelector("button.ai-read-aloud").getAttribute("aria-pressed");`), "false");
    await clickNamed("aside[data-quiva-ai-host] button.ai-dictation", "Parla ora");
    await waitFor("the recording", async () => (await dictationState()) === "recording", 20000);
    await sleep(1500);
    await shot("recording");
    await clickNamed("aside[data-quiva-ai-host] button.ai-dictation", "Tocca per fermare");
    await waitFor("the sent transcript", async () => (await questions()).includes("Quante pagine ha il documento?"), 30000);
    await waitFor("the answer", async () => (await idle()) && (await answers()).length === 1, 30000);
    assert.equal(await errorText(), null);
    assert.equal(await dictationState(), "idle");

    const [heard] = await logOf("/api/v1/ai/transcribe");
    assert.ok(["audio/webm;codecs=opus", "audio/mp4"].includes(heard.body.mimeType), heard.body.mimeType);
    assert.equal(heard.body.language, "it");
    assert.ok(heard.body.dataBase64 > 100, `${heard.body.dataBase64} Base64 characters of audio`);
    const [chat] = await logOf("/api/v1/ai/chat");
    assert.deepEqual(chat.body.messages.at(-1), { role: "user", content: "Quante pagine ha il documento?" });
    await waitFor("the spoken answer", async () => (await logOf("/api/v1/ai/speak")).length === 1, 20000);
    assert.deepEqual((await logOf("/api/v1/ai/speak"))[0].body, { text: "Il documento ha 12 pagine." });
  });

  await test("with read-aloud on a typed question's answer plays to its end", async () => {
    await waitFor("the first answer's audio to end", async () => (await players())[0]?.events.includes("ended"), 30000);
    await set({ chat: [reply("## Fatto\nHo contato le pagine.")] });
    await clickNamed("aside[data-quiva-ai-host] button.ai-read-aloud", "Leggi le risposte ad alta voce");
    assert.equal(await evaluate(`return ${dock}.querySelector("button.ai-read-aloud").getAttribute("aria-pressed");`), "true");
    await ask("E quante figure?");
    await waitFor("the second answer", async () => (await idle()) && (await answers()).length === 2, 30000);
    await waitFor("the second spoken answer", async () => (await logOf("/api/v1/ai/speak")).length === 2, 20000);
    assert.deepEqual((await logOf("/api/v1/ai/speak"))[1].body, { text: "Fatto\nHo contato le pagine." });
    await waitFor("the second audio to end", async () => (await players())[1]?.events.includes("ended"), 30000);
    const [first, second] = await players();
    assert.deepEqual(second.events, ["playing", "ended"], JSON.stringify(second));
    assert.match(second.src, /^blob:/);
    assert.notEqual(second.src, first.src);
    await shot("spoken");
  });
} finally {
  if (page) await page.end();
  fake.process.stdin.end();
}
finish();
