// The assistant in the real window against the loopback fake of the maker's service: signed in
// through the browser road of the account test, a 95-page document read in 40-page windows for
// the context, answers streamed into the dock (tables, highlighted code, HTML shown as text),
// Stop keeping the partial answer, the failure texts, and the conversation back after a restart.
import { mkdirSync, readFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { writeTextPdf } from "./pdf-fixture.mjs";
import { dockHelpers, openWithDock, signIn, startAssistantServices } from "./assistant-dock.mjs";
import { pageHelpers } from "./page.mjs";
import { finish, sleep, startDriver, test, waitFor } from "./webdriver.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const work = process.env.E2E_WORK;

// The keyring, the fake service on a free loopback port, and the test browser that signs in.
const { fake, setChat, chatLog } = await startAssistantServices(work, binary);

const docs = join(work, "docs");
mkdirSync(docs, { recursive: true });
const fixture = join(docs, "contratto.pdf");
writeTextPdf(fixture, { pages: Array.from({ length: 95 }, (_, i) => [`Clausola della pagina ${i + 1}`]) });
const path = realpathSync(fixture);

const commands = () =>
  readFileSync(process.env.QUIVA_TEST_COMMAND_LOG, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line));

let page;
const { evaluate, shot } = pageHelpers(() => page, { artefacts, prefix: "assistant" });
const { dock, ask, answers, errorText, idle } = dockHelpers(evaluate);
const headerText = () => evaluate(`const h = ${dock}.querySelector(".ai-context-header, [data-context-header]"); return h ? h.innerText.trim() : "";`);

const ANSWER = [
  "Ecco le parti:\n\n",
  "| Parte | Ruolo |\n|---|---|\n| Rossi | Fornitore |\n| Bianchi | Cliente |\n\n",
  "Calcolo:\n\n```python\ndef totale(x):\n    return x * 2\n```\n\n",
  "Nota: <img src=x onerror=\"document.title='rotto'\"> fine.",
];

const driver = await startDriver();
try {
  page = await driver.newSession(binary, []);
  await waitFor("the home screen", () => evaluate(`return !!document.querySelector("[data-home-screen]");`), 20000);
  await signIn(page, evaluate);
  await openWithDock(evaluate, path);

  await test("the document is read in 40-page windows and the answer streams into the dock", async () => {
    await setChat([
      { kind: "sse", events: [...ANSWER.map((text) => ({ type: "delta", text })), { type: "done", reply: ANSWER.join("") }],
        cut: 7, delay_ms: 40, comments: true, done: true },
    ]);
    await ask("Chi sono le parti?");
    await waitFor("the finished answer", async () => (await idle()) && (await answers()).length === 1, 30000);
    const windows = commands()
      .filter((c) => c.cmd === "extract_document_pages")
      .map((c) => [c.args.request.page_from, c.args.request.page_to]);
    const [request] = await chatLog();
    assert.deepEqual(windows, [[0, 40], [40, 80], [80, 95]]);
    // One page is counted in the singular, more in the plural.
    assert.match(await headerText(), /^(1 pagina|([02-9]|\d\d+) pagine) nel contesto/);
    assert.match(request.body.context, /\[Page 1 — the one on screen\]\nClausola della pagina 1/);
    assert.equal(request.accept, "text/event-stream");
    // The table, the highlighted python code, and the HTML as its text.
    const shown = await evaluate(`const t = ${dock}.querySelector(".ai-transcript");
      return { table: !!t.querySelector(".ai-table-frame table"),
               python: !!t.querySelector('.ai-code-block[data-language="python"] .hljs-keyword'),
               img: t.querySelectorAll("img").length, title: document.title, text: t.innerText };`);
    assert.equal(shown.table, true);
    assert.equal(shown.python, true);
    assert.equal(shown.img, 0);
    assert.notEqual(shown.title, "rotto");
    assert.match(shown.text, /<img src=x onerror=/);
    await shot("answer");
  });

  await test("Stop keeps the partial answer", async () => {
    await setChat([
      { kind: "sse", events: Array.from({ length: 40 }, (_, i) => ({ type: "delta", text: `parola${i} ` })), cut: 16, delay_ms: 120, done: true },
    ]);
    await ask("Scrivi a lungo");
    await waitFor("the first words", () => evaluate(`return (${dock}.querySelector(".ai-live")?.innerText ?? "").includes("parola0");`), 20000);
    await page.click(await page.find("aside[data-quiva-ai-host] button.ai-stop"));
    await waitFor("the idle composer", idle, 10000);
    const last = (await answers()).at(-1);
    assert.match(last, /^parola0/);
    assert.doesNotMatch(last, /parola39/);
    assert.equal(await errorText(), null);
  });

  await test("a long answer's end stays in view while it streams, the view moving in steps", async () => {
    const lines = Array.from({ length: 90 }, (_, i) => `Riga ${i} della risposta lunga, scritta per riempire la vista.\n\n`);
    await setChat([
      { kind: "sse", events: [...lines.map((text) => ({ type: "delta", text })), { type: "done", reply: lines.join("") }],
        cut: 64, delay_ms: 15, done: true },
    ]);
    // Sent from the page's own script, which then looks at each frame while the answer streams:
    // where its end (the caret) is against the transcript's view, whether the text grew and
    // whether the view moved.
    const frames = await page.inPage(
      `const done = arguments[arguments.length - 1];
       const transcript = ${dock}.querySelector(".ai-transcript");
       const area = ${dock}.querySelector("textarea[data-quiva-ai-composer]");
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, "Scrivi una risposta lunga");
       area.dispatchEvent(new Event("input", { bubbles: true }));
       area.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
       const frames = [];
       let seen = false;
       const step = () => {
         const caret = transcript.querySelector(".ai-live .ai-caret");
         if (caret) {
           seen = true;
           const view = transcript.getBoundingClientRect();
           const end = caret.getBoundingClientRect();
           frames.push({ top: transcript.scrollTop, length: transcript.querySelector(".ai-streaming").textContent.length,
                         above: end.top < view.top - 1, below: end.bottom > view.bottom + 1,
                         height: transcript.scrollHeight, view: transcript.clientHeight,
                         scrolls: transcript.scrollHeight > transcript.clientHeight });
         }
         if (seen && !caret) done(frames);
         else requestAnimationFrame(step);
       };
       requestAnimationFrame(step);`,
      [],
      120000,
    );
    await waitFor("the idle composer", idle, 20000);
    const following = frames.filter((f) => f.scrolls);
    assert.ok(following.length > 10, `the answer outgrew the view in ${following.length} frames`);
    assert.deepEqual(following.filter((f) => f.above || f.below), [], "the end stayed in view");
    // The view moves by a third of its height at a time: at most once per third of new text,
    // whatever the frame rate.
    let moved = 0;
    for (let i = 1; i < following.length; i++) if (following[i].top !== following[i - 1].top) moved += 1;
    const grown = following.at(-1).height - following[0].height;
    const room = following[0].view / 3;
    assert.ok(moved > 0 && moved <= Math.ceil(grown / (room - 2)) + 1, `the view moved ${moved} times over ${grown} px of text`);
    assert.match((await answers()).at(-1), /Riga 89 della risposta lunga/);
  });

  await test("402, 429 and an early end show their texts", async () => {
    const cases = [
      [{ kind: "json", status: 402, body: { error: { code: "insufficient_funds" } } }, "Il credito AI di questo spazio di lavoro è esaurito."],
      [{ kind: "json", status: 429, body: {} }, "Troppe richieste. Attendi un momento e riprova."],
      [{ kind: "sse", events: [{ type: "delta", text: "a metà" }], close_early: true }, "Impossibile raggiungere l'assistente AI (errore 200). Riprova."],
    ];
    for (const [script, text] of cases) {
      await setChat([script]);
      const before = (await answers()).length;
      await ask(`Domanda per ${script.status ?? "fine anticipata"}`);
      await waitFor(text, async () => (await errorText())?.startsWith(text), 20000);
      await waitFor("the idle composer", idle, 10000);
      assert.equal((await answers()).length, before, "the partial text is dropped");
    }
    await shot("error");
  });

  await test("the conversation is back after a restart", async () => {
    const before = await evaluate(`return [...${dock}.querySelectorAll(".ai-transcript [data-role]")].length;`);
    await page.end();
    page = null;
    await sleep(1000);
    page = await driver.newSession(binary, [path]);
    await waitFor("the dock", () => evaluate(`return !!${dock}?.querySelector("textarea[data-quiva-ai-composer]");`), 30000);
    await waitFor("the stored conversation", async () =>
      (await evaluate(`return [...${dock}.querySelectorAll(".ai-transcript [data-role]")].length;`)) === before, 20000);
    assert.match((await answers())[0], /Rossi/);
  });
} finally {
  if (page) await page.end();
  fake.process.stdin.end();
}
finish();
