// Redaction in the real window: "r" picks the redaction tool on the rail, a drag over one word
// of a line draws a redaction box, and the rail's apply button, once confirmed and given an
// output file, writes a copy without that word and opens it in a new tab. The copy's text (as
// the native extract_page_text and poppler's pdftotext read it) has lost the word and kept its
// neighbours; the source file is unchanged and its box is gone from the pending annotations.
// On the way the Edit menu's Undo and Redo take the box away and bring it back.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { answerDialogs, pageHelpers } from "./page.mjs";
import { writeTextPdf } from "./pdf-fixture.mjs";
import { finish, sleep, startDriver, test, waitFor } from "./webdriver.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const docs = join(process.env.E2E_WORK, "docs");
mkdirSync(docs, { recursive: true });
const source = join(realpathSync(docs), "verbale.pdf");
const output = join(realpathSync(docs), "verbale_oscurato.pdf");

/** The default path of the last save dialog the page asked the shell for (the command log). */
const lastSaveDialogPath = () =>
  readFileSync(process.env.QUIVA_TEST_COMMAND_LOG, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((c) => c.cmd === "plugin:dialog|save")
    .at(-1)?.args?.options?.defaultPath;
// The fixture writes each line in Helvetica 14 from x = 72 pt, the first baseline 72 pt below the
// top of a 612 x 792 pt page.
const LINE = "Cliente Mario SEGRETO Rossi";
writeTextPdf(source, { pages: [[LINE, "Seconda riga intatta"]] });
const original = readFileSync(source);

// Helvetica's advance widths (thousandths of the size) of the line's characters.
const HELVETICA = { " ": 278, C: 722, E: 667, G: 778, M: 667, O: 778, R: 722, S: 667, T: 611, a: 556, e: 556, i: 222, l: 222, n: 556, o: 556, r: 333, s: 500, t: 278 };
const advance = (text) => [...text].reduce((sum, c) => sum + HELVETICA[c] * 0.014, 0);
const WORD = "SEGRETO";
const wordLeft = 72 + advance(LINE.slice(0, LINE.indexOf(WORD)));
const wordRight = wordLeft + advance(WORD);
// From a point into the space before the word to a point into the space after it; from above the
// capitals to below the baseline, clear of the second line.
const FROM = [(wordLeft - 1) / 612, 58 / 792];
const TO = [(wordRight + 1) / 612, 76 / 792];

let page;
const ui = pageHelpers(() => page, { artefacts, prefix: "redaction" });
const { evaluate } = ui;
const shot = async (name) => {
  await sleep(300);
  await ui.shot(name);
};
const store = (expr, args = []) => evaluate(`const { app, annotations } = window.__quiva; return ${expr};`, args);
const pageImageShown = ui.pageShown;
const key = (value) => page.actions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value }, { type: "keyUp", value }] }]);
const clickCss = async (css) => page.click(await page.find(css));
/** Clicks the first element of `css` whose accessible name or text is `name`, once there. */
async function clickNamed(css, name) {
  await waitFor(`${css} "${name}"`, () =>
    evaluate(
      `const hit = [...document.querySelectorAll(arguments[0])].find((e) => (e.getAttribute("aria-label") || e.textContent.trim()) === arguments[1]);
       if (!hit) return false;
       hit.setAttribute("data-e2e-target", "");
       return true;`,
      [css, name],
    ),
  3000);
  await clickCss("[data-e2e-target]");
  await evaluate(`document.querySelector("[data-e2e-target]")?.removeAttribute("data-e2e-target");`);
}

/** The first page's layer box in the viewport's CSS pixels. */
const layerBox = () =>
  evaluate(`const r = document.querySelector('[data-annotation-layer="0"]')?.getBoundingClientRect();
            return r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;`);
async function dragOnPage(from, to, steps = 12) {
  const box = await layerBox();
  const at = ([fx, fy]) => ({ x: Math.round(box.left + fx * box.width), y: Math.round(box.top + fy * box.height) });
  const start = at(from);
  const moves = [];
  for (let i = 1; i <= steps; i++) {
    const p = at([from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps]);
    moves.push({ type: "pointerMove", duration: 16, origin: "viewport", x: p.x, y: p.y });
  }
  await page.actions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", duration: 0, origin: "viewport", x: start.x, y: start.y },
        { type: "pointerDown", button: 0 },
        ...moves,
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
}
const nativeText = (path) =>
  page.inPage(
    `const done = arguments[arguments.length - 1];
     window.__QUIVA__.invoke("extract_page_text", { path: arguments[0], pageIndex: 0 }).then(done, (e) => done({ e }));`,
    [path],
  );
const words = (text) => text.split(/\s+/).filter(Boolean);

const driver = await startDriver();
try {
  page = await driver.newSession(binary, [source]);
  await waitFor("the image of page 1", pageImageShown, 20000);
  await waitFor("the first page's layer", async () => (await layerBox())?.width > 0, 10000);

  await test("the fixture's first line holds the word and its neighbours", async () => {
    const text = await nativeText(source);
    assert.equal(typeof text, "string", JSON.stringify(text));
    assert.deepEqual(words(text).slice(0, 4), ["Cliente", "Mario", "SEGRETO", "Rossi"]);
  });

  await test("R picks the redaction tool; a drag over the word draws one box and brings the apply button", async () => {
    await key("r");
    await waitFor("the redaction tool", () => evaluate(`return document.querySelector('[data-annotation-layer="0"]').getAttribute("data-tool") === "redact";`), 3000);
    assert.equal(await evaluate(`return document.querySelector('nav [aria-label="Oscuramento"]').getAttribute("aria-pressed");`), "true");
    assert.equal(await evaluate(`return !!document.querySelector('[data-testid="apply-redactions"]');`), false, "no button before a box");
    await dragOnPage(FROM, TO);
    await waitFor("the box", () => evaluate(`return document.querySelectorAll('[data-annotation-type="redact"]').length === 1;`), 3000);
    const box = await store(`Object.values(annotations.getState().annotations)[0]`);
    assert.equal(box.type, "redact");
    assert.ok(Math.abs(box.x - FROM[0]) < 0.005 && Math.abs(box.x + box.width - TO[0]) < 0.005, JSON.stringify(box));
    await waitFor("the apply button", () => evaluate(`return document.querySelector('[data-testid="apply-redactions"]')?.getAttribute("aria-label") === "Applica redazioni";`), 3000);
    await shot("box");
  });

  await test("Modifica > Annulla takes the box away and Modifica > Ripeti brings it back", async () => {
    const boxes = () => evaluate(`return document.querySelectorAll('[data-annotation-type="redact"]').length;`);
    /** Opens the Edit menu and picks the entry whose label (before its shortcut text) is `label`. */
    const editMenu = async (label, picture) => {
      await clickNamed('[role="menubar"] [role="menuitem"]', "Modifica");
      await waitFor(`the entry ${label}`, () =>
        evaluate(
          `const hit = [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find((e) => e.firstElementChild?.textContent === arguments[0]);
           if (!hit) return false;
           hit.setAttribute("data-e2e-target", "");
           return true;`,
          [label],
        ),
      3000);
      if (picture) await shot(picture);
      await clickCss("[data-e2e-target]");
      await evaluate(`document.querySelector("[data-e2e-target]")?.removeAttribute("data-e2e-target");`);
    };
    await editMenu("Annulla", "edit-menu");
    await waitFor("no box", async () => (await boxes()) === 0, 3000);
    await editMenu("Ripeti");
    await waitFor("the box again", async () => (await boxes()) === 1, 3000);
    assert.equal(await evaluate(`return document.querySelectorAll('[role="menu"]').length;`), 0, "the menu closed");
  });

  await test("Applica redazioni, confirmed and given a file, opens the redacted copy in a new tab", async () => {
    await clickCss('[data-testid="apply-redactions"]');
    await waitFor("the confirmation", () => evaluate(`return !!document.querySelector('[role="alertdialog"]');`), 3000);
    assert.match(await evaluate(`return document.querySelector('[role="alertdialog"]').innerText;`), /Applicare le redazioni\?/);
    await shot("confirm");
    answerDialogs(output);
    await clickNamed('[role="alertdialog"] button', "Applica redazioni");
    await waitFor("the copy as the current document", () => store(`app.getState().currentFile === arguments[0]`, [output]), 15000);
    // The save dialog opened in the document's folder with the proposed name.
    assert.equal(lastSaveDialogPath(), output);
    assert.deepEqual(await store(`app.getState().openTabs.map((t) => t.path)`), [source, output]);
    assert.ok(existsSync(output), "the copy was written");
    assert.ok(readFileSync(source).equals(original), "the source file is unchanged");
    // The box left the source's pending annotations; the copy has none.
    assert.deepEqual(await store(`Object.keys(annotations.getState().byFile[arguments[0]] ?? {})`, [source]), []);
    assert.equal(await store(`Object.keys(annotations.getState().annotations).length`), 0);
    assert.equal(await evaluate(`return !!document.querySelector('[data-testid="apply-redactions"]');`), false);
    const notice = await evaluate(`return document.querySelector('[data-rail-banner="info"]')?.textContent ?? null;`);
    assert.match(notice ?? "", /cancella anche i pixel delle immagini/);
    assert.equal(await evaluate(`return localStorage.getItem("quiva-redact-image-notice-shown");`), "1");
    await waitFor("the copy's page image", pageImageShown, 15000);
    await shot("applied");
  });

  await test("the copy's text has lost the word and kept its neighbours", async () => {
    const text = await nativeText(output);
    assert.equal(typeof text, "string", JSON.stringify(text));
    assert.ok(!text.includes(WORD), `extract_page_text: ${JSON.stringify(text)}`);
    assert.deepEqual(words(text), ["Cliente", "Mario", "Rossi", "Seconda", "riga", "intatta"]);
    const poppler = execFileSync("pdftotext", ["-layout", output, "-"], { encoding: "utf8" });
    assert.ok(!poppler.includes(WORD) && /Cliente\s+Mario\s+Rossi/.test(poppler), `pdftotext: ${poppler}`);
    assert.match(execFileSync("pdftotext", [source, "-"], { encoding: "utf8" }), /SEGRETO/);
  });
} finally {
  if (page) await page.end();
}
finish();
