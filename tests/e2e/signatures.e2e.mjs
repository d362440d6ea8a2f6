// The two signature dialogs in the real window: sign the open PDF with a PKCS#12 certificate made
// here with openssl (self-signed, so no authority of this computer vouches for it), then open the
// signed copy and verify it: the signed bytes are intact, the signer is not verified, and the
// card says why.
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { dirname, join } from "node:path";
import assert from "node:assert/strict";
import { finish, sleep, startDriver, test, waitFor } from "./webdriver.mjs";
import { writeTextPdf } from "./pdf-fixture.mjs";
import { answerDialogs, pageHelpers } from "./page.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const invoke = (cmd, args) =>
  JSON.parse(execFileSync(join(dirname(binary), "quiva-invoke"), [cmd, JSON.stringify(args)], { encoding: "utf8" }));
const docs = join(process.env.E2E_WORK, "docs");
const keys = join(process.env.E2E_WORK, "keys");
mkdirSync(docs, { recursive: true });
mkdirSync(keys, { recursive: true });

const contract = join(docs, "contratto.pdf");
writeTextPdf(contract, { pages: [["Contratto di fornitura"], ["Seconda pagina"]] });
const signed = join(docs, "contratto_firmato.pdf");
const certificate = join(keys, "mario.p12");

/** The default path of the last save dialog the page asked the shell for (the command log). */
const lastSaveDialogPath = () =>
  readFileSync(process.env.QUIVA_TEST_COMMAND_LOG, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((c) => c.cmd === "plugin:dialog|save")
    .at(-1)?.args?.options?.defaultPath;
const openssl = (args) => execFileSync("openssl", args, { cwd: keys, stdio: ["ignore", "pipe", "pipe"] });
// A person's certificate, not an authority's: no CA flag, so the only missing piece is a trusted issuer.
writeFileSync(
  join(keys, "mario.cnf"),
  "[req]\ndistinguished_name = dn\nprompt = no\nx509_extensions = ext\n" +
    "[dn]\nC = IT\nO = Prove\nCN = Mario Rossi\n" +
    "[ext]\nbasicConstraints = critical,CA:FALSE\nkeyUsage = critical,digitalSignature,nonRepudiation\n",
);
openssl(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-config", "mario.cnf", "-keyout", "key.pem", "-out", "cert.pem",
  "-days", "30"]);
openssl(["pkcs12", "-export", "-inkey", "key.pem", "-in", "cert.pem", "-name", "mario", "-out", certificate,
  "-passout", "pass:segreto"]);

let page;
const { evaluate, shot } = pageHelpers(() => page, { artefacts, prefix: "signatures" });
/** A screenshot once the window has drawn two frames of what the page now holds. */
const CTRL = "\uE009";
const ENTER = "\uE007";
const type = (text) =>
  page.actions([
    { type: "key", id: "keyboard", actions: [...text].flatMap((c) => [{ type: "keyDown", value: c }, { type: "keyUp", value: c }]) },
  ]);
/** Clicks the first element of `selector` whose accessible name or text is `name`. */
const clickNamed = (name, selector = 'button, [role="button"], [role="menuitem"]') =>
  evaluate(
    `const hit = [...document.querySelectorAll(arguments[1])].find(
       (b) => (b.getAttribute("aria-label") || b.textContent.trim()) === arguments[0] && !b.disabled);
     if (!hit) return false;
     hit.click();
     return true;`,
    [name, selector],
  );
const focusLabelled = (label) =>
  evaluate(
    `const el = document.querySelector('[role="dialog"] input[aria-label="' + arguments[0] + '"]')
       ?? [...document.querySelectorAll('[role="dialog"] label')].find((l) => l.textContent === arguments[0])?.control;
     if (!el) return false;
     el.focus();
     return document.activeElement === el;`,
    [label],
  );
const dialogText = () => evaluate(`return document.querySelector('[role="dialog"]')?.innerText ?? "";`);
const openTool = async (label) => {
  assert.equal(await clickNamed("Strumenti PDF", "header button, button"), true, "the tools dropdown");
  await waitFor(`"${label}" in the dropdown`, () => clickNamed(label, '[role="menuitem"]'), 3000);
};

const driver = await startDriver();
try {
  page = await driver.newSession(binary, [contract]);
  await waitFor("the first page", () => evaluate(`return !!document.querySelector("#pdf-viewport-single img, .pdf-viewport img");`), 20000);

  await test("the certificate dialog checks the .p12 and signs a copy of the open PDF", async () => {
    await openTool("Firma digitale avanzata");
    await waitFor("the signing dialog", async () => /Firma digitale avanzata \(X\.509\)/.test(await dialogText()), 3000);
    assert.match(await dialogText(), /contratto\.pdf/);
    answerDialogs(certificate, signed);
    assert.equal(await clickNamed("Scegli", '[role="dialog"] button'), true);
    await waitFor("the certificate's name", async () => /mario\.p12/.test(await dialogText()), 3000);
    assert.equal(await focusLabelled("Password certificato"), true);
    await type("segreto");
    await type(ENTER);
    await waitFor("the certificate's summary", async () => /Certificato valido/.test(await dialogText()), 10000);
    const summary = await dialogText();
    assert.match(summary, /Firmatario:\s*Mario Rossi/);
    assert.match(summary, /Emittente:\s*Mario Rossi/);
    assert.match(summary, /Valido fino:\s*\d{4}-\d\d-\d\d \d\d:\d\d:\d\d/);
    assert.equal(await focusLabelled("Motivo (opzionale)"), true);
    await type("Approvazione");
    await shot("checked");
    assert.equal(await clickNamed("Firma", '[role="dialog"] button'), true);
    await waitFor("the signed copy", async () => /PDF firmato con successo!/.test(await dialogText()), 20000);
    assert.match(await dialogText(), /Firmato da: Mario Rossi/);
    await evaluate(`document.querySelector('[role="dialog"] [role="status"]')?.scrollIntoView(); return true;`);
    await sleep(200);
    await shot("signed");
    assert.ok(existsSync(signed), "the signed copy is written where the save dialog said");
    // The save dialog opened in the document's folder with the proposed name.
    const proposed = lastSaveDialogPath();
    assert.equal(realpathSync(dirname(proposed)), realpathSync(docs), proposed);
    assert.match(proposed, /\/contratto_firmato\.pdf$/);
    assert.ok(readFileSync(signed).includes("/ByteRange"));
    const records = invoke("verify_pdf_signature", { path: realpathSync(signed) });
    assert.equal(records.length, 1);
    assert.equal(records[0].integrity, "intact");
    assert.equal(await clickNamed("Chiudi", '[role="dialog"] button'), true); // not the window's own "Chiudi"
    await waitFor("the dialog to close", async () => (await dialogText()) === "", 3000);
  });

  await test("the verification dialog calls the signature intact, its signer not verified, and says why", async () => {
    answerDialogs(signed);
    await page.actions([
      { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: CTRL }, { type: "keyDown", value: "o" }, { type: "keyUp", value: "o" }, { type: "keyUp", value: CTRL }] },
    ]);
    await waitFor("the signed copy's tab", () => evaluate(`return document.body.innerText.includes("contratto_firmato.pdf");`), 10000);
    await sleep(500);
    await openTool("Verifica firma");
    await waitFor("the verdict", () => evaluate(`return !!document.querySelector("[data-signature-card]");`), 20000);
    const card = await evaluate(`return document.querySelector("[data-signature-card]").innerText;`);
    assert.match(card, /Firma integra — firmatario non verificato/);
    assert.match(card, /Il contenuto firmato non è cambiato dopo la firma/);
    assert.match(card, /Perché il firmatario non è verificato:\s*Il certificato non risale a nessuna autorità di certificazione/);
    assert.match(card, /Certificato autofirmato/);
    assert.match(card, /La firma copre tutto il file\./);
    assert.match(card, /Firmatario:\s*Mario Rossi/);
    assert.equal(
      await evaluate(`return [...document.querySelectorAll("[data-signature-card] [data-box]")].map((b) => b.dataset.box).join();`),
      "trust,self-signed,coverage",
    );
    assert.match(await dialogText(), /Controlla di nuovo/);
    await shot("verified");
  });
} finally {
  if (page) await page.end();
}
finish();
