// The assistant's editing tools in the real window, their bodies driven through the page's test
// hook: rotating, deleting and reordering pages change only a working copy in the private 0700
// folder of this run (the viewer shows it, the original's bytes stay the same) until
// save_document writes it back; a redaction box the assistant proposed and the user did not
// confirm stays out of that write and of a Ctrl+S, pending, with the words still in the file.
// A working-copy folder left by an ended run is gone once the program has started. Then the same
// road through the assistant panel against the loopback fake of the maker's service: the model
// asks for the tools, each critical one waits for its approval card, propose_redactions draws
// its preview boxes on the working copy and save_document writes back without them.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, realpathSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import assert from "node:assert/strict";
import { writeTextPdf } from "./pdf-fixture.mjs";
import { askTools, dockHelpers, openWithDock, signIn, startAssistantServices, streamedReply } from "./assistant-dock.mjs";
import { finish, sleep, startDriver, test, waitFor } from "./webdriver.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const work = process.env.E2E_WORK;

const { fake, setChat, chatLog } = await startAssistantServices(work, binary);
const docs = join(work, "docs");
mkdirSync(docs, { recursive: true });
const doc = join(realpathSync(docs), "contratto.pdf");
const IBAN = "IT60X0542811101000000123456";
writeTextPdf(doc, { pages: [["Pagina uno", `IBAN ${IBAN} di Mario Rossi`], ["Pagina due"], ["Pagina tre"]] });
const panelDoc = join(realpathSync(docs), "fornitura.pdf");
writeTextPdf(panelDoc, { pages: [["Fornitura", `Bonifico su ${IBAN}`], ["Allegato"]] });

// What an earlier run that ended left behind (no process has an id this high).
const workingRoot = join(process.env.XDG_CACHE_HOME, "com.bremtal.quiva", "working");
const stale = join(workingRoot, "999999999");
mkdirSync(stale, { recursive: true });
writeFileSync(join(stale, "quiva-ai-vecchio-1.pdf"), "%PDF-1.4\n");

const sha = (path) => createHash("sha256").update(readFileSync(path)).digest("hex");
const pageCount = (path) => Number(/Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [path], { encoding: "utf8" }))[1]);
const textOf = (path) => execFileSync("pdftotext", ["-layout", path, "-"], { encoding: "utf8" });

let page;
const evaluate = (body, args) => page.evaluate(body, args);
const shot = async (name) => {
  await sleep(300);
  writeFileSync(join(artefacts, `assistant-editing-${name}.png`), await page.screenshot());
};
const store = (expr, args = []) => evaluate(`const { app, annotations } = window.__quiva; return ${expr};`, args);
/** Runs one tool's body as the runner would after the user approved it; resolves with its result. */
const tool = async (name, args = {}) => {
  const reply = await page.inPage(
    `const done = arguments[arguments.length - 1];
     window.__quiva.assistant.runEditingTool(arguments[0], arguments[1]).then(
       (result) => done({ result }), (e) => done({ error: String(e?.message ?? e) }));`,
    [name, args],
    60000,
  );
  assert.equal(reply.error, undefined, `${name}: ${reply.error}`);
  return reply.result;
};
const { dock, ask, answers, idle, cardText } = dockHelpers(evaluate);
const approve = () =>
  evaluate(`const b = ${dock}.querySelector(".ai-approval button.ai-approve"); if (!b || b.disabled) return false; b.click(); return true;`);
/** Approves the card that names `summary`, once it is there. */
async function approveCard(summary) {
  await waitFor(`the card "${summary}"`, async () => ((await cardText()) ?? "").includes(summary), 30000);
  assert.equal(await approve(), true);
  await waitFor("the card gone", async () => !((await cardText()) ?? "").includes(summary), 30000);
}
const pageImageShown = () =>
  evaluate(`const img = document.querySelector(':is(#pdf-viewport-single, #pdf-viewport-scroll) img');
            return !!img && img.complete && img.naturalWidth > 0;`);

const driver = await startDriver();
try {
  page = await driver.newSession(binary, [doc]);
  await waitFor(
    "the document",
    // The page may still be loading at the first tries: a failed script counts as not yet.
    () => evaluate(`return window.__quiva?.app.getState().currentFile === arguments[0];`, [doc]).catch(() => false),
    30000,
  );
  await waitFor("the first page", pageImageShown, 20000);
  const before = sha(doc);

  await test("an ended run's working copies are removed at start", async () => {
    assert.equal(existsSync(stale), false);
  });

  let copy;
  await test("rotate, delete and reorder change only the working copy the viewer shows", async () => {
    assert.deepEqual(await tool("rotate_pages", { pages: [1], degrees: 90 }), { rotated: "1", degrees: 90, saved: false });
    copy = await store(`app.getState().currentFile`);
    assert.match(copy, /\/working\/\d+\/quiva-ai-contratto-\d+\.pdf$/);
    assert.equal(dirname(dirname(copy)), realpathSync(workingRoot));
    assert.equal(statSync(dirname(copy)).mode & 0o777, 0o700);
    assert.equal(statSync(workingRoot).mode & 0o777, 0o700);
    assert.equal(sha(doc), before);

    assert.deepEqual(await tool("delete_pages", { pages: [3] }), { deleted: "3", remaining: 2, saved: false });
    assert.deepEqual(await tool("reorder_pages", { order: [2, 1] }), { order: "2, 1", saved: false });
    assert.equal(sha(doc), before);
    assert.equal(await store(`app.getState().currentFile`), copy);
    assert.equal(await store(`app.getState().pdfInfo.page_count`), 2);
    assert.equal(pageCount(copy), 2);
    const [first, second] = textOf(copy).split("\f");
    assert.match(first, /Pagina due/);
    assert.match(second, /Pagina uno/);
    await waitFor("the working copy's page", pageImageShown, 20000);
    await shot("working-copy");
  });

  await test("save_document writes back; a proposed box stays out of it and of Ctrl+S, pending", async () => {
    // The box propose_redactions would draw over the IBAN line, now on page 2.
    await store(
      `annotations.getState().addAnnotation({ id: "proposta_1", type: "redact", pageIndex: 1, x: 0.05, y: 0.08,
        width: 0.9, height: 0.06, color: "#000000", opacity: 1, label: "iban", preview: true, createdAt: Date.now() }), true`,
    );
    assert.deepEqual(await tool("save_document"), { saved: true, file: doc });
    await waitFor("the original on screen", () => store(`app.getState().currentFile === arguments[0]`, [doc]), 20000);
    assert.deepEqual(await store(`app.getState().openTabs.map((t) => t.path)`), [doc]);
    const saved = sha(doc);
    assert.notEqual(saved, before);
    assert.equal(pageCount(doc), 2);
    const [first, second] = textOf(doc).split("\f");
    assert.match(first, /Pagina due/);
    assert.match(second, new RegExp(`IBAN ${IBAN} di Mario Rossi`));
    assert.deepEqual(await store(`Object.values(annotations.getState().annotations).map((a) => [a.id, a.preview])`), [
      ["proposta_1", true],
    ]);

    // The user's own save leaves the proposal out as well: nothing else is pending, nothing is written.
    await page.actions([
      {
        type: "key",
        id: "keyboard",
        actions: [
          { type: "keyDown", value: "\uE009" },
          { type: "keyDown", value: "s" },
          { type: "keyUp", value: "s" },
          { type: "keyUp", value: "\uE009" },
        ],
      },
    ]);
    await sleep(1500);
    assert.equal(sha(doc), saved);
    assert.match(textOf(doc), new RegExp(IBAN));
    assert.equal(await store(`annotations.getState().annotations.proposta_1?.preview`), true);
    await store(`app.getState().setCurrentPage(1), true`);
    await waitFor("the proposed box drawn as a proposal", () =>
      evaluate(`return !!document.querySelector('[data-annotation-id="proposta_1"] [data-redaction-proposed]');`), 20000);
    await shot("proposal-pending");
  });

  await test("through the panel: approved edits go to the copy, save_document writes back without the proposals", async () => {
    await signIn(page, evaluate);
    await openWithDock(evaluate, panelDoc);
    const original = sha(panelDoc);
    const before = (await chatLog()).length;
    await setChat([
      askTools([["call-rotate", "rotate_pages", { pages: [2], degrees: 180 }], ["call-propose", "propose_redactions", { entities: ["iban"] }]], "c1"),
      askTools([["call-save", "save_document", {}]], "c2"),
      streamedReply("Fatto: pagina ruotata e documento salvato."),
    ]);
    await ask("Ruota la pagina 2, proponi gli oscuramenti e salva");
    await approveCard("Ruotare le pagine 2 di 180 gradi?");
    await waitFor("the working copy on screen", async () => /quiva-ai-fornitura-\d+\.pdf$/.test(await store(`app.getState().currentFile`)), 20000);
    assert.equal(sha(panelDoc), original);
    await approveCard("Scrivere le modifiche su fornitura.pdf?");
    await waitFor("the final answer", async () => (await idle()) && (await answers()).at(-1)?.includes("Fatto"), 40000);

    const [, second, third] = (await chatLog()).slice(before);
    const result = (body, id) => body.clientToolResults.find((r) => r.id === id);
    assert.deepEqual(JSON.parse(result(second.body, "call-rotate").result), { rotated: "2", degrees: 180, saved: false });
    assert.equal(JSON.parse(result(second.body, "call-propose").result).preview_boxes, 1);
    assert.deepEqual(JSON.parse(result(third.body, "call-save").result), { saved: true, file: panelDoc });
    assert.equal(await store(`app.getState().currentFile`), panelDoc);
    assert.notEqual(sha(panelDoc), original);
    assert.match(textOf(panelDoc), new RegExp(`Bonifico su ${IBAN}`));
    assert.deepEqual(
      await store(`Object.values(annotations.getState().annotations).map((a) => [a.type, a.preview, a.label])`),
      [["redact", true, "iban"]],
    );
    await shot("panel");
  });
} finally {
  if (page) await page.end();
  fake.process.stdin.end();
}
finish();
