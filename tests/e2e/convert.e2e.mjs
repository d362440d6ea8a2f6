// The conversions in the real window: a TXT export chosen on the home screen, a PDF made from
// images with the images-to-PDF dialog, and OCR of that scan from its dialog, whose progress bar
// shows and whose result opens as a new tab that poppler and the search command can read; started
// again without Tesseract on PATH, the OCR dialog says the engine is missing and cannot be submitted.
import { mkdirSync, readFileSync, realpathSync } from "node:fs";
import { execFileSync, spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import assert from "node:assert/strict";
import { finish, startDriver, test, waitFor } from "./webdriver.mjs";
import { writeTextPdf } from "./pdf-fixture.mjs";
import { answerDialogs, pageHelpers } from "./page.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const docs = join(process.env.E2E_WORK, "docs");
mkdirSync(docs, { recursive: true });
const out = join(docs, "out");
mkdirSync(out, { recursive: true });
const lines = [
  ["Relazione trimestrale", "Ufficio nord", "Vendite in crescita"],
  ["Seconda pagina", "Bilancio annuale", "Conti in ordine"],
];
const source = join(docs, "relazione.pdf");
writeTextPdf(source, { pages: lines });
// The scanned pages: the text PDF rendered at 150 dpi into one PNG per page.
execFileSync("pdftoppm", ["-r", "150", "-png", source, join(docs, "scansione")]);
const scans = ["scansione-1.png", "scansione-2.png"].map((n) => realpathSync(join(docs, n)));

const run = (tool, args) => spawnSync(tool, args, { encoding: "utf8" });
const invoke = (cmd, args) =>
  JSON.parse(execFileSync(join(dirname(binary), "quiva-invoke"), [cmd, JSON.stringify(args)], { encoding: "utf8" }));

let page;
const { evaluate, shot, clickNamed, dialog, waitForText, fromToolsMenu, pageShown } = pageHelpers(() => page, {
  artefacts,
  prefix: "convert",
});
const currentTab = () => evaluate(`return document.querySelector('[role="tab"][aria-selected="true"]')?.getAttribute("aria-label") ?? null;`);
const words = (text) => text.replace(/\s+/g, " ").trim();
const running = () =>
  execFileSync("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
    "org.freedesktop.DBus.NameHasOwner", "string:com.bremtal.quiva"], { encoding: "utf8" }).includes("boolean true");

const driver = await startDriver();
try {
  page = await driver.newSession(binary, []);
  await waitFor("the home screen", () => evaluate(`return !!document.querySelector("[data-home-screen]");`), 20000);

  await test("the export chooser's TXT writes the text of every page with a byte-order mark", async () => {
    const target = join(out, "relazione.txt");
    await clickNamed("[data-recommended] button span span", "Esporta PDF");
    await waitFor("the export chooser", async () => (await dialog())?.includes("Testo semplice (TXT)"), 5000);
    await shot("chooser");
    // The file dialog opens the document, then the save dialog takes the text file.
    answerDialogs(source, target);
    await clickNamed('[role="dialog"] button span span', "Testo semplice (TXT)");
    await waitFor("the document's tab", async () => (await currentTab()) === "relazione.pdf", 10000);
    await waitFor("the text file", () => {
      try {
        return readFileSync(target).length > 3;
      } catch {
        return false;
      }
    }, 10000);
    const bytes = readFileSync(target);
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const text = words(bytes.subarray(3).toString("utf8"));
    for (const line of lines.flat()) assert.ok(text.includes(line), `${line} in: ${text}`);
    assert.ok(text.includes("--- Pagina 2 ---"), text);
  });

  const scan = join(out, "scansione.pdf");
  await test("images to PDF makes one page per image, in order, and opens it", async () => {
    await waitFor("the first page", pageShown, 20000);
    await fromToolsMenu("Immagini → PDF");
    answerDialogs(scans);
    await clickNamed('[role="dialog"] button', "Aggiungi immagini");
    await waitFor("two rows", async () => (await evaluate(`return document.querySelectorAll('[role="dialog"] li').length;`)) === 2);
    answerDialogs(scan);
    await clickNamed('[role="dialog"] button', "Crea PDF");
    await waitForText("PDF creato con successo.");
    await shot("images");
    const images = run("pdfimages", ["-list", scan]).stdout.split("\n").slice(2).filter((l) => l.trim());
    assert.deepEqual(images.map((l) => l.trim().split(/\s+/)[0]), ["1", "2"], images.join("\n"));
    assert.equal(words(run("pdftotext", [scan, "-"]).stdout), "", "a scan has no text layer");
    await clickNamed('[role="dialog"] button', "Apri file");
    await waitFor("the scan's tab", async () => (await currentTab()) === "scansione.pdf", 10000);
    await waitFor("the dialog to close", async () => (await dialog()) === null, 5000);
  });

  await test("OCR from its dialog shows the progress bar and opens a searchable new tab", async () => {
    await waitFor("the scan's first page", pageShown, 20000);
    await fromToolsMenu("Riconoscimento testo");
    await waitForText("2 pagine");
    assert.ok(!(await dialog()).includes("Motore OCR non trovato"), "the engine is found");
    // Pages are recognised fast: a watcher notes the bar as soon as it is drawn.
    await evaluate(
      `window.__ocrBar = [];
       new MutationObserver(() => {
         const bar = document.querySelector('[role="dialog"] [role="progressbar"]');
         if (bar) window.__ocrBar.push(bar.getAttribute("aria-valuenow"));
       }).observe(document.body, { subtree: true, childList: true, attributes: true });`,
    );
    const target = join(out, "scansione_ocr.pdf");
    answerDialogs(target);
    await clickNamed('[role="dialog"] button', "Avvia OCR");
    await waitForText("OCR completato", 180000);
    await shot("ocr-done");
    const seen = await evaluate(`return window.__ocrBar;`);
    console.log(`# progress seen: ${[...new Set(seen)].join(", ")}`);
    assert.ok(seen.length > 0, "the progress bar was shown");
    assert.match(await dialog(), /2 pagine elaborate con successo/);
    await clickNamed('[role="dialog"] button', "Apri risultato");
    await waitFor("the new tab", async () => (await currentTab()) === "scansione_ocr.pdf", 10000);
    const tabs = await evaluate(`return [...document.querySelectorAll('[role="tab"]')].map((t) => t.getAttribute("aria-label"));`);
    assert.ok(tabs.includes("scansione.pdf") && tabs.includes("scansione_ocr.pdf"), tabs.join());
    await waitFor("its first page", pageShown, 20000);
    await shot("ocr-tab");
    const text = words(run("pdftotext", [target, "-"]).stdout);
    assert.match(text, /Relazione trimestrale/, text);
    assert.match(text, /Bilancio annuale/, text);
    const hits = invoke("search_pdf", { path: realpathSync(target), query: "bilancio", mode: "contains" });
    assert.ok(hits.length >= 1, JSON.stringify(hits));
  });

  await test("with Tesseract off PATH the OCR dialog shows the notice and a disabled submit", async () => {
    await page.end();
    page = null;
    await waitFor("the first instance to end", () => !running(), 10000);
    // The application starts again with an empty folder for PATH: no tesseract beside it, none there.
    const bare = join(process.env.E2E_WORK, "bare-path");
    mkdirSync(bare, { recursive: true });
    const bareDriver = await startDriver({ env: { ...process.env, PATH: bare } });
    page = await bareDriver.newSession(binary, [scan]);
    await waitFor("the scan's first page", pageShown, 20000);
    await fromToolsMenu("Riconoscimento testo");
    await waitForText("Motore OCR non trovato");
    await waitForText("2 pagine");
    const submit = await evaluate(
      `const b = [...document.querySelectorAll('[role="dialog"] button')].find((e) => e.textContent.trim() === "Avvia OCR");
       return b ? { disabled: b.disabled } : null;`,
    );
    assert.deepEqual(submit, { disabled: true });
    await shot("ocr-no-engine");
  });
} finally {
  if (page) await page.end();
}
finish();
