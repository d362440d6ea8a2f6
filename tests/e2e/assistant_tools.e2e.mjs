// The assistant's client tools in the real window against the loopback fake of the maker's
// service: a response asks for get_document_info, find_passages and highlight, the tools run on
// the open document (the highlights appear on the page) and the continuation carries their
// results under the calls' ids; summarize_document asks first (declined, then run without asking
// in the direct mode); a 13th response still asking for tools ends the turn; a server-side action
// goes through reject, approve and a step-up verification.
import { mkdirSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { writeTextPdf } from "./pdf-fixture.mjs";
import { askTools, dockHelpers, openWithDock, signIn, startAssistantServices, streamedReply } from "./assistant-dock.mjs";
import { finish, startDriver, test, waitFor } from "./webdriver.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const work = process.env.E2E_WORK;

const { fake, setChat, chatLog } = await startAssistantServices(work, binary);

const docs = join(work, "docs");
mkdirSync(docs, { recursive: true });
const fixture = join(docs, "fornitura.pdf");
writeTextPdf(fixture, {
  pages: [
    ["Contratto di fornitura", "Il fornitore consegna la merce entro marzo."],
    ["Penale per ritardo", "Ogni giorno di ritardo costa una penale."],
    ["Foro competente", "La penale si paga a Milano."],
  ],
});
const path = realpathSync(fixture);

const DECLINED = "The user declined this action. Do not retry it; ask how to proceed instead.";

let page;
const evaluate = (body, args) => page.evaluate(body, args);
const shot = async (name) => writeFileSync(join(artefacts, `assistant-tools-${name}.png`), await page.screenshot());
const { dock, ask, answers, errorText, idle, cardText } = dockHelpers(evaluate);
/** Types into an input of the approval card, found by its placeholder. */
const fill = (placeholder, text) =>
  evaluate(
    `const field = ${dock}.querySelector('.ai-approval input[placeholder="' + arguments[0] + '"]');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, arguments[1]);
     field.dispatchEvent(new Event("input", { bubbles: true }));
     return true;`,
    [placeholder, text],
  );
const clickIn = (selector) =>
  evaluate(`const b = ${dock}.querySelector(arguments[0]); if (!b || b.disabled) return false; b.click(); return true;`, [
    selector,
  ]);
const highlights = () => evaluate(`return document.querySelectorAll('[data-annotation-type="highlight"]').length;`);
const chooseMode = async (label) => {
  await evaluate(`${dock}.querySelector('button[aria-haspopup="listbox"]').click(); return true;`);
  await waitFor(`the mode ${label}`, () =>
    evaluate(
      `const o = [...${dock}.querySelectorAll('[role="option"]')].find((b) => b.innerText.startsWith(arguments[0]));
       if (!o) return false; o.click(); return true;`,
      [label],
    ),
  );
};

/** The chat requests sent after the first `from` ones. */
const requestsSince = async (from) => (await chatLog()).slice(from);

const driver = await startDriver();
try {
  page = await driver.newSession(binary, []);
  await waitFor("the home screen", () => evaluate(`return !!document.querySelector("[data-home-screen]");`), 20000);
  await signIn(page, evaluate);
  await openWithDock(evaluate, path);

  await test("reading tools and highlight run, and the continuation carries their results by id", async () => {
    const before = (await chatLog()).length;
    await setChat([
      askTools(
        [
          ["call-info", "get_document_info", ""],
          ["call-find", "find_passages", '{"query":"penale ritardo","limit":3}'],
          ["call-mark", "highlight", '{"query":"penale"}'],
        ],
        "cont-1",
      ),
      streamedReply("Ho evidenziato la penale."),
    ]);
    await ask("Dove si parla della penale?");
    await waitFor("the final answer", async () => (await idle()) && (await answers()).at(-1)?.includes("Ho evidenziato"), 40000);
    const [first, second] = await requestsSince(before);
    assert.equal(first.body.clientTools.length, 30);
    assert.equal(first.body.continuation, undefined);
    assert.equal(second.body.continuation, "cont-1");
    assert.deepEqual(
      second.body.clientToolResults.map((r) => [r.id, r.name, r.error]),
      [
        ["call-info", "get_document_info", undefined],
        ["call-find", "find_passages", undefined],
        ["call-mark", "highlight", undefined],
      ],
    );
    const [info, passages, marked] = second.body.clientToolResults.map((r) => JSON.parse(r.result));
    assert.equal(info.page_count, 3);
    assert.equal(info.file, "fornitura.pdf");
    assert.ok(passages.length >= 1 && passages.every((p) => p.page >= 1 && p.page <= 3));
    assert.ok(marked.highlighted >= 2, `highlighted ${marked.highlighted}`);
    assert.ok(second.body.clientToolResults.every((r) => Number.isInteger(r.durationMs)));
    await waitFor("the highlights on the page", async () => (await highlights()) >= 1, 20000);
    await shot("highlights");
  });

  await test("summarize_document asks first: declined, the model reads the declined text", async () => {
    const before = (await chatLog()).length;
    await setChat([askTools([["call-sum", "summarize_document", ""]], "cont-2"), streamedReply("Va bene, niente riassunto.")]);
    await ask("Riassumi tutto");
    await waitFor("the approval card", async () => (await cardText()) !== null, 20000);
    assert.match(await cardText(), /Azione in attesa della tua conferma/);
    assert.match(await cardText(), /Medio/);
    await shot("client-approval");
    assert.equal(await clickIn(".ai-approval button.ai-reject"), true);
    await waitFor("the answer after the refusal", async () => (await idle()) && (await answers()).at(-1)?.includes("niente riassunto"), 20000);
    const [, second] = await requestsSince(before);
    assert.deepEqual(
      second.body.clientToolResults.map((r) => [r.id, r.error]),
      [["call-sum", DECLINED]],
    );
    // The entry, inside the collapsed tool list, reads "Cancelled".
    const entry = await evaluate(
      `return [...${dock}.querySelectorAll('.ai-transcript [data-role="assistant"]')].at(-1).querySelector(".ai-tool-calls").textContent;`,
    );
    assert.match(entry, /Annullato/);
  });

  await test("the direct mode runs summarize_document without asking", async () => {
    await chooseMode("Diretto");
    const before = (await chatLog()).length;
    await setChat([askTools([["call-sum2", "summarize_document", '{"chars_per_page":200}']], "cont-3"), streamedReply("Riassunto pronto.")]);
    await ask("Riassumi tutto, subito");
    await waitFor("the answer", async () => (await idle()) && (await answers()).at(-1)?.includes("Riassunto pronto"), 30000);
    const [first, second] = await requestsSince(before);
    assert.equal(first.body.mode, "bypass");
    assert.equal(second.body.clientToolResults[0].id, "call-sum2");
    assert.match(second.body.clientToolResults[0].result, /Contratto di fornitura/);
    assert.equal(await cardText(), null);
    await chooseMode("Agente");
  });

  await test("the 13th response still asking for tools ends the turn", async () => {
    const before = (await chatLog()).length;
    // The last script stays for every later request.
    await setChat([askTools([["call-loop", "get_document_info", ""]], "cont-loop")]);
    await ask("Continua all'infinito");
    const text = "L'assistente ha concatenato troppe azioni in un turno. Chiedi un passo più piccolo.";
    await waitFor("the round limit text", async () => (await errorText())?.startsWith(text), 60000);
    await waitFor("the idle composer", idle, 10000);
    const sent = await requestsSince(before);
    assert.equal(sent.length, 13);
    assert.equal(sent.filter((r) => r.body.continuation === "cont-loop").length, 12);
    await shot("round-limit");
  });

  const action = (id) => ({
    actionId: id,
    approvalToken: `token-${id}`,
    tool: "send_contract",
    arguments: { to: "ufficio@example.com" },
    summary: "Invia il **contratto** all'ufficio",
    risk: "high",
    requiresStepUp: true,
    expiresAt: "2099-05-01T10:00:00Z",
  });

  await test("a server-side action is rejected with a reason", async () => {
    await setChat([
      { kind: "sse", done: true, events: [{ type: "done", reply: "Serve la tua conferma.", actionRequest: action("a-1") }] },
      { kind: "json", body: { reply: "Non lo invio." } },
    ]);
    await ask("Invia il contratto");
    await waitFor("the action card", async () => (await cardText())?.includes("contratto"), 20000);
    assert.match(await cardText(), /Alto/);
    assert.match(await cardText(), /Serve una verifica aggiuntiva \(aal2\)/);
    await shot("action-card");
    const before = (await chatLog()).length;
    await fill("Motivo (facoltativo)", "non oggi");
    assert.equal(await clickIn(".ai-approval button.ai-reject"), true);
    await waitFor("the reply", async () => (await idle()) && (await answers()).at(-1)?.includes("Non lo invio"), 20000);
    const [decision] = await requestsSince(before);
    assert.notEqual(decision.accept, "text/event-stream");
    assert.deepEqual(decision.body.approval, {
      actionId: "a-1",
      approvalToken: "token-a-1",
      approved: false,
      decisionReason: "non oggi",
      tool: "send_contract",
      arguments: { to: "ufficio@example.com" },
    });
    assert.equal(decision.body.clientTools.length, 30);
    assert.equal(await cardText(), null);
  });

  await test("an approved action asks for a step-up and runs once verified", async () => {
    await setChat([
      { kind: "sse", done: true, events: [{ type: "done", reply: "Serve la tua conferma.", actionRequest: action("a-2") }] },
      { kind: "json", body: { stepUp: { challengeId: "ch-9", availableMethods: ["totp", "sms"], expiresIn: 300 } } },
      { kind: "json", body: { reply: "Contratto inviato." } },
    ]);
    await ask("Invia il contratto, davvero");
    await waitFor("the action card", async () => (await cardText())?.includes("contratto"), 20000);
    const before = (await chatLog()).length;
    assert.equal(await clickIn(".ai-approval button.ai-approve"), true);
    await waitFor("the step-up inputs", async () => (await cardText())?.includes("Verifica ed esegui"), 20000);
    assert.match(await cardText(), /La verifica scade tra \d+ s/);
    await shot("step-up");
    await fill("Inserisci il codice di verifica o l'asserzione", "246810");
    assert.equal(await clickIn(".ai-approval button.ai-approve"), true);
    await waitFor("the reply", async () => (await idle()) && (await answers()).at(-1)?.includes("Contratto inviato"), 20000);
    const [approve, verify] = await requestsSince(before);
    assert.equal(approve.body.approval.approved, true);
    assert.equal(approve.body.approval.stepUp, undefined);
    assert.deepEqual(verify.body.approval.stepUp, { challengeId: "ch-9", method: "totp", response: "246810" });
    assert.equal(await cardText(), null);
  });
} finally {
  if (page) await page.end();
  fake.process.stdin.end();
}
finish();
