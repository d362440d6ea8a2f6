// The document tools in the real window: each dialog opened from the Tools menu or the toolbar's
// "Strumenti PDF" list, the file chooser answered from the test queue, and each output checked
// with poppler's and qpdf's own tools (page counts, encryption, rotation, rendered pixels).
import { mkdirSync, readdirSync, readFileSync, realpathSync, statSync, writeFileSync } from "node:fs";
import { execFileSync, spawnSync } from "node:child_process";
import { join } from "node:path";
import assert from "node:assert/strict";
import { finish, secondStart, startDriver, test, waitFor } from "./webdriver.mjs";
import { writeTextPdf } from "./pdf-fixture.mjs";
import { answerDialogs, pageHelpers } from "./page.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const docs = join(process.env.E2E_WORK, "docs");
mkdirSync(docs, { recursive: true });
const folder = (name) => {
  const path = join(docs, name);
  mkdirSync(path, { recursive: true });
  return realpathSync(path);
};
const numbered = (count) => Array.from({ length: count }, (_, i) => [`Pagina ${i + 1}`]);
writeTextPdf(join(docs, "dieci.pdf"), {
  pages: numbered(10),
  info: { Title: "Relazione trimestrale", Author: "Ufficio studi", Subject: "Conti 2026" },
});
writeTextPdf(join(docs, "tre.pdf"), { pages: numbered(3) });
writeTextPdf(join(docs, "due.pdf"), { pages: numbered(2) });
// The third page is too large to render at 3x (12000 pixels a side).
writeTextPdf(join(docs, "enorme.pdf"), { pages: numbered(3), sizes: [, , [4000, 4000]] });
const ten = realpathSync(join(docs, "dieci.pdf"));
const out = folder("out");

// ---- poppler and qpdf ----------------------------------------------------------------------

const run = (tool, args) => spawnSync(tool, args, { encoding: "utf8" });
/** pdfinfo's fields as an object ("Pages" -> "10"); throws when pdfinfo refuses the file. */
function pdfinfo(path, extra = []) {
  const result = run("pdfinfo", [...extra, path]);
  if (result.status !== 0) throw new Error(`pdfinfo ${path}: ${result.stderr.trim()}`);
  return Object.fromEntries(
    result.stdout
      .split("\n")
      .map((line) => /^([^:]+):\s*(.*)$/.exec(line))
      .filter(Boolean)
      .map(([, key, value]) => [key.trim(), value.trim()]),
  );
}
const pageCount = (path) => Number(pdfinfo(path).Pages);
/** The /Rotate of every page, as pdfinfo prints it ("Page    3 rot:  90"). */
const rotations = (path) =>
  [...run("pdfinfo", ["-f", "1", "-l", "1000", path]).stdout.matchAll(/^Page\s+\d+ rot:\s+(\d+)/gm)].map((m) => Number(m[1]));
/** Page 1 rendered by pdftoppm as { width, height, pixel(x, y) -> [r, g, b] }. */
function renderFirstPage(path) {
  const prefix = join(process.env.E2E_WORK, `ppm-${Date.now()}`);
  execFileSync("pdftoppm", ["-r", "50", "-f", "1", "-l", "1", "-singlefile", path, prefix]);
  const data = readFileSync(`${prefix}.ppm`);
  // P6, width, height, maxval, each followed by one blank.
  const header = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(data.subarray(0, 64).toString("latin1"));
  const [width, height] = [Number(header[1]), Number(header[2])];
  const start = header[0].length;
  return { width, height, pixel: (x, y) => [...data.subarray(start + (y * width + x) * 3, start + (y * width + x) * 3 + 3)] };
}
/** Pixels of the watermark's grey (#888888 at 30 % over white is about 219) in a box of fractions. */
function greyPixels(image, [x0, y0, x1, y1]) {
  let count = 0;
  for (let y = Math.floor(image.height * y0); y < image.height * y1; y++) {
    for (let x = Math.floor(image.width * x0); x < image.width * x1; x++) {
      const [r, g, b] = image.pixel(x, y);
      if (Math.abs(r - g) < 6 && Math.abs(g - b) < 6 && r >= 195 && r <= 240) count++;
    }
  }
  return count;
}
const listing = (dir) => readdirSync(dir).sort();

// ---- the window ----------------------------------------------------------------------------

let page;
const { evaluate, shot, named, clickNamed, dialog, waitForText, toolsMenuEntry, fromToolsMenu, closeDialog, pageShown } =
  pageHelpers(() => page, { artefacts, prefix: "tools" });
const element = (el) => Object.values(el)[0];
/** The dialog's input labelled `label` (a <label for> or an aria-label). */
const field = (label) =>
  waitFor(`the field "${label}"`, async () => {
    const found = await evaluate(
      `const d = document.querySelector('[role="dialog"]');
       const byLabel = [...d.querySelectorAll("label")].find((l) => l.textContent.trim() === arguments[0]);
       const input = byLabel?.htmlFor ? document.getElementById(byLabel.htmlFor) : d.querySelector('[aria-label="' + arguments[0] + '"]');
       if (!input) return false;
       input.setAttribute("data-e2e-field", "");
       return true;`,
      [label],
    );
    if (!found) return null;
    const el = await page.find("[data-e2e-field]");
    await evaluate(`document.querySelector("[data-e2e-field]").removeAttribute("data-e2e-field");`);
    return el;
  }, 5000);
async function type(label, text) {
  const el = await field(label);
  await page.wd("POST", `/session/${page.id}/element/${element(el)}/clear`, {});
  await page.wd("POST", `/session/${page.id}/element/${element(el)}/value`, { text });
}
/** "Sfoglia" answered with `path`, until the dialog's folder box shows it. */
async function chooseFolder(path) {
  answerDialogs(path);
  await clickNamed('[role="dialog"] button', "Sfoglia");
  await waitFor("the chosen folder", () =>
    evaluate(`return [...document.querySelectorAll('[role="dialog"] input[readonly]')].some((i) => i.value === arguments[0]);`, [path]),
  );
}
/** Opens a tool from the document toolbar's "Strumenti PDF" list. */
async function fromToolbar(label) {
  await clickNamed("button", "Strumenti PDF");
  await clickNamed('[role="menu"] [role="menuitem"]', label);
}
const statusBar = () => evaluate(`return (document.querySelector(".status-bar")?.textContent ?? "").replace(/\\s+/g, " ");`);
const currentTab = () => evaluate(`return document.querySelector('[role="tab"][aria-selected="true"]')?.getAttribute("aria-label") ?? null;`);

const driver = await startDriver();
try {
  page = await driver.newSession(binary, [ten]);
  await waitFor("the first page", pageShown, 20000);

  await test("the properties dialog shows what pdfinfo reads", async () => {
    const info = pdfinfo(ten);
    await page.click(await named("button", "Proprietà documento"));
    await waitForText("Relazione trimestrale");
    const rows = await evaluate(
      `return Object.fromEntries([...document.querySelectorAll("[data-quiva-properties] dt")].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]));`,
    );
    const bytes = Number(/^(\d+) bytes/.exec(info["File size"])[1]);
    assert.deepEqual(rows, {
      "Nome file": "dieci.pdf",
      Titolo: info.Title,
      Autore: info.Author,
      Oggetto: info.Subject,
      Pagine: info.Pages,
      Dimensione: bytes < 1024 ? `${bytes} B` : `${(bytes / 1024).toFixed(1)} KB`,
      Percorso: ten,
    });
    await shot("properties");
    await closeDialog();
  });

  await test("extract with the range 2, 2, 1-2 writes pages 1 and 2 once each", async () => {
    await fromToolsMenu("Estrai pagine");
    await clickNamed('[role="dialog"] button', "Intervallo");
    await type("Intervallo pagine", "2, 2, 1-2");
    await waitForText("2 pagine da estrarre");
    const target = join(out, "estratte.pdf");
    answerDialogs(target);
    await clickNamed('[role="dialog"] button', "Estrai");
    await waitForText("Pagine estratte con successo");
    assert.equal(pageCount(target), 2);
    const text = run("pdftotext", [target, "-"]).stdout;
    assert.deepEqual([...text.matchAll(/Pagina (\d+)/g)].map((m) => m[1]), ["1", "2"]);
    await shot("extract");
    await closeDialog();
  });

  await test("export of the range 8-20 on ten pages writes the images of pages 8 to 10 only", async () => {
    const images = folder("immagini");
    await fromToolsMenu("Esporta come immagine");
    await clickNamed('[role="dialog"] label', "Intervallo personalizzato");
    await type("Intervallo di pagine da esportare", "8-20");
    await chooseFolder(images);
    await clickNamed('[role="dialog"] button', "1x");
    await clickNamed('[role="dialog"] button', "Esporta");
    await waitForText("Esportazione completata con successo.");
    assert.deepEqual(listing(images), ["dieci_p008.png", "dieci_p009.png", "dieci_p010.png"]);
    const png = readFileSync(join(images, "dieci_p008.png"));
    assert.equal(png.subarray(1, 4).toString(), "PNG");
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [612, 792], "scale 1");
    await shot("export");
    await closeDialog();
  });

  await test("compress shows the result rows, and qpdf finds the output sound", async () => {
    await fromToolbar("Comprimi PDF");
    await waitForText("Dimensione attuale");
    const target = join(out, "dieci_compresso.pdf");
    answerDialogs(target);
    await clickNamed('[role="dialog"] button', "Comprimi");
    await waitForText("Risparmio");
    const text = await dialog();
    for (const row of ["Dimensione originale", "Dimensione compressa", "Risparmio"]) assert.ok(text.includes(row), row);
    assert.match(text, /Risparmio\s*\d+% \(\d+(\.\d)? (B|KB)\)/);
    const check = run("qpdf", ["--check", target]);
    assert.equal(check.status, 0, check.stdout + check.stderr);
    assert.equal(pageCount(target), 10);
    await shot("compress");
    await closeDialog();
  });

  await test("password: pdfinfo refuses the output without a password and reads it with the user password", async () => {
    await fromToolsMenu("Proteggi con password");
    await type("Password utente *", "segreta");
    const target = join(out, "dieci_protetto.pdf");
    answerDialogs(target);
    await clickNamed('[role="dialog"] button', "Proteggi");
    await waitForText("PDF protetto salvato con successo.");
    assert.throws(() => pdfinfo(target), /Incorrect password|password/i);
    assert.equal(pdfinfo(target, ["-upw", "segreta"]).Pages, "10");
    assert.match(pdfinfo(target, ["-upw", "segreta"]).Encrypted, /^yes/);
    await shot("password");
    await closeDialog();
  });

  await test("a grey BOZZA watermark gives grey pixels at the page centre and none in a corner", async () => {
    await fromToolbar("Filigrana");
    assert.equal(await evaluate(`return document.querySelector('[role="dialog"] input[type="text"]').value;`), "BOZZA");
    await waitFor("the preview", () => evaluate(`return !!document.querySelector('[data-watermark-preview="text"]');`));
    await shot("watermark");
    const target = join(out, "dieci_filigrana.pdf");
    answerDialogs(target);
    await clickNamed('[role="dialog"] button', "Applica");
    await waitForText("Filigrana applicata con successo.");
    assert.equal(pageCount(target), 10);
    const centre = [0.3, 0.3, 0.7, 0.7];
    const corner = [0.85, 0.85, 1, 1];
    const stamped = renderFirstPage(target);
    const source = renderFirstPage(ten);
    const [inCentre, inCorner, before] = [greyPixels(stamped, centre), greyPixels(stamped, corner), greyPixels(source, centre)];
    console.log(`# grey pixels: centre ${inCentre}, corner ${inCorner}, source centre ${before}`);
    assert.ok(inCentre > 100, `grey at the centre (${inCentre})`);
    assert.equal(inCorner, 0);
    assert.equal(before, 0, "the source has no grey there");
    await shot("watermark-done");
    await closeDialog();
  });

  await test("an image watermark is read through the file chooser, previewed and stamped on every page", async () => {
    const picture = join(realpathSync(join(docs, "immagini")), "dieci_p008.png");
    await fromToolsMenu("Filigrana");
    await clickNamed('[role="dialog"] [role="tab"]', "Immagine");
    answerDialogs(picture);
    await clickNamed('[role="dialog"] button', "Clicca per selezionare un'immagine (PNG, JPG)");
    await named('[role="dialog"] button', "dieci_p008.png");
    await waitFor("the image preview", () =>
      evaluate(`const img = document.querySelector('[data-watermark-preview="image"]'); return !!img && img.complete && img.naturalWidth === 612;`),
    );
    await shot("watermark-image");
    const target = join(out, "dieci_immagine.pdf");
    answerDialogs(target);
    await clickNamed('[role="dialog"] button', "Applica");
    await waitForText("Filigrana applicata con successo.");
    const images = run("pdfimages", ["-list", target]).stdout.split("\n").slice(2).filter((l) => l.trim());
    // page, image number, type, width, height: the one image on every page.
    const rows = images.map((l) => l.trim().split(/\s+/)).map(([p, , type, w, h]) => [p, type, w, h]);
    assert.deepEqual(rows, Array.from({ length: 10 }, (_, i) => [String(i + 1), "image", "612", "792"]));
    await closeDialog();
  });

  await test("an export that fails on a page leaves the folder as it was", async () => {
    const images = folder("immagini-enormi");
    writeFileSync(join(images, "enorme_p002.png"), "an older image");
    await secondStart(binary, [join(docs, "enorme.pdf")], docs);
    await waitFor("the tab of enorme.pdf", async () => (await currentTab()) === "enorme.pdf", 10000);
    await waitFor("its first page", pageShown, 10000);
    await fromToolsMenu("Esporta come immagine");
    await clickNamed('[role="dialog"] label', "Tutte le pagine");
    await clickNamed('[role="dialog"] button', "3x");
    await chooseFolder(images);
    await clickNamed('[role="dialog"] button', "Esporta");
    await waitFor("the error", () => evaluate(`return document.querySelector('[role="dialog"] [role="alert"]')?.textContent ?? null;`), 15000);
    assert.deepEqual(listing(images), ["enorme_p002.png"]);
    assert.equal(readFileSync(join(images, "enorme_p002.png"), "utf8"), "an older image");
    await shot("export-failed");
    await closeDialog();
  });

  await test("merge of three and two pages opens a five-page result with Apri file", async () => {
    await fromToolsMenu("Unisci PDF");
    answerDialogs([realpathSync(join(docs, "tre.pdf")), realpathSync(join(docs, "due.pdf"))]);
    await clickNamed('[role="dialog"] button', "Aggiungi file");
    await waitFor("two rows", async () => (await evaluate(`return document.querySelectorAll('[role="dialog"] li').length;`)) === 2);
    const target = join(out, "unito.pdf");
    answerDialogs(target);
    await clickNamed('[role="dialog"] button', "Unisci");
    await waitForText("PDF unito salvato con successo.");
    assert.equal(pageCount(target), pageCount(join(docs, "tre.pdf")) + pageCount(join(docs, "due.pdf")));
    await shot("merge");
    await clickNamed('[role="dialog"] button', "Apri file");
    await waitFor("the merged tab", async () => (await currentTab()) === "unito.pdf", 10000);
    await waitFor("five pages in the status bar", async () => /Pagina 1 \/ 5/.test(await statusBar()), 10000);
    await waitFor("the dialog to close", async () => (await dialog()) === null, 10000);
    await shot("merge-opened");
  });

  await test("split every 2 pages writes _parte001.. with 2, 2 and 1 pages", async () => {
    const parts = folder("parti");
    await fromToolsMenu("Dividi PDF");
    await clickNamed('[role="dialog"] label', "Ogni N pagine");
    await clickNamed('[role="dialog"] button', "Aumenta");
    await chooseFolder(parts);
    await clickNamed('[role="dialog"] button', "Dividi");
    await waitForText("PDF diviso con successo nella cartella selezionata.");
    const names = listing(parts);
    assert.deepEqual(names, ["unito_parte001.pdf", "unito_parte002.pdf", "unito_parte003.pdf"]);
    assert.deepEqual(names.map((n) => pageCount(join(parts, n))), [2, 2, 1]);
    await shot("split");
    await closeDialog();
  });

  await test("rotate all turns every page of the open document; a refused file shows the banner", async () => {
    const merged = join(out, "unito.pdf");
    assert.deepEqual(rotations(merged), [0, 0, 0, 0, 0]);
    const before = statSync(merged).mtimeMs;
    await fromToolbar("Ruota tutte le pagine");
    await waitFor("the rotated file", () => statSync(merged).mtimeMs !== before, 10000);
    await waitFor("every page at 90", () => rotations(merged).every((r) => r === 90), 5000);
    assert.deepEqual(rotations(merged), [90, 90, 90, 90, 90]);
    await waitFor("a landscape page", () =>
      evaluate(`const img = document.querySelector(':is(#pdf-viewport-single, #pdf-viewport-scroll) img[alt="Pagina 1"]'); return !!img && img.complete && img.naturalWidth > img.naturalHeight;`), 10000);
    writeFileSync(merged, "no longer a PDF\n");
    await toolsMenuEntry("Ruota tutte le pagine");
    const banner = await waitFor("the banner", () =>
      evaluate(`return [...document.querySelectorAll('[role="alert"]')].map((a) => a.textContent).find((t) => t.startsWith("Errore rotazione: ")) ?? null;`), 5000);
    console.log(`# banner: ${banner}`);
    const seen = await evaluate(
      `const a = [...document.querySelectorAll('[role="alert"]')].find((e) => e.textContent.startsWith("Errore rotazione"));
       const r = a.getBoundingClientRect();
       const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
       return { rect: [r.left, r.top, r.right, r.bottom], width: innerWidth, onTop: a.contains(top) };`,
    );
    assert.ok(seen.onTop && seen.rect[2] <= seen.width && seen.rect[0] > seen.width / 2, `on top, at the top right: ${JSON.stringify(seen)}`);
    await shot("rotate-banner");
    await waitFor("the banner to go", () =>
      evaluate(`return ![...document.querySelectorAll('[role="alert"]')].some((a) => a.textContent.startsWith("Errore rotazione"));`), 6000);
  });
} finally {
  if (page) await page.end();
}
finish();
