// The menus, the toolbar's tools list and the Escape key in the real window: the menu bar's
// order, the File and Edit entries, the redaction tool in "Strumenti PDF", and Escape clearing
// an annotation's selection or closing the search bar before it closes the document; text-edit
// mode from the Edit menu on a page without text offers no OCR while there is no OCR tool.
import { mkdirSync, realpathSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { pageHelpers } from "./page.mjs";
import {
  finish,
  secondStart,
  sleep,
  startDriver,
  test,
  waitFor,
} from "./webdriver.mjs";
import { writeTextPdf } from "./pdf-fixture.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const docs = join(process.env.E2E_WORK, "docs");
mkdirSync(docs, { recursive: true });
const fixture = join(docs, "menus.pdf");
writeTextPdf(fixture, {
  pages: [["Prima pagina del documento."], ["Seconda pagina."]],
});
// A page without text, as a scan would be.
const blank = join(docs, "scansione.pdf");
writeTextPdf(blank, { pages: [[]] });

let page;
const ui = pageHelpers(() => page, { artefacts, prefix: "menus" });
const { evaluate } = ui;
const shot = async (name) => {
  await sleep(300);
  await ui.shot(name);
};
const ESCAPE = "\uE00C";
const CTRL = "\uE009";
const key = (...values) =>
  page.actions([
    {
      type: "key",
      id: "keyboard",
      actions: [
        ...values.map((value) => ({ type: "keyDown", value })),
        ...values.reverse().map((value) => ({ type: "keyUp", value })),
      ],
    },
  ]);
const tabCount = () =>
  evaluate(`return document.querySelectorAll('[role="tab"]').length;`);
const pageShown = () =>
  evaluate(
    `const img = document.querySelector(':is(#pdf-viewport-single, #pdf-viewport-scroll) img[alt="Pagina 1"]'); return !!img && img.complete && img.naturalWidth > 0;`,
  );
/** Clicks the first element matching `css` whose accessible name or text is `name`. */
async function clickNamed(css, name) {
  await waitFor(
    `${css} "${name}"`,
    () =>
      evaluate(
        `const el = [...document.querySelectorAll(arguments[0])].find((e) => (e.getAttribute("aria-label") || e.textContent.trim()) === arguments[1]);
       if (!el) return false;
       el.setAttribute("data-e2e-target", "");
       return true;`,
        [css, name],
      ),
    5000,
  );
  const el = await page.find("[data-e2e-target]");
  await evaluate(
    `document.querySelector("[data-e2e-target]").removeAttribute("data-e2e-target");`,
  );
  await page.click(el);
}
/** The open menu's entries as their labels (shortcut text cut off), separators as "-". */
const openMenuEntries = () =>
  evaluate(
    `const menu = document.querySelector('[role="menu"]');
     if (!menu) return null;
     return [...menu.querySelectorAll('[role="menuitem"], [role="separator"]')].map((e) =>
       e.getAttribute("role") === "separator" ? "-" : e.querySelector("span")?.textContent.trim() ?? e.textContent.trim());`,
  );
async function menuEntries(label) {
  await clickNamed('[role="menubar"] [role="menuitem"]', label);
  const entries = await waitFor(`the ${label} menu`, openMenuEntries, 5000);
  await key(ESCAPE);
  await waitFor(
    "the menu closed",
    async () => (await openMenuEntries()) === null,
    3000,
  );
  return entries;
}
const layerBox = () =>
  evaluate(`const r = document.querySelector('[data-annotation-layer="0"]')?.getBoundingClientRect();
            return r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;`);
/** A press, moves and release in the first page's layer, from one page fraction to another. */
async function dragOnPage(from, to, steps = 10) {
  const box = await layerBox();
  const at = ([fx, fy]) => ({
    x: Math.round(box.left + fx * box.width),
    y: Math.round(box.top + fy * box.height),
  });
  const moves = Array.from({ length: steps }, (_, i) => {
    const p = at([
      from[0] + ((to[0] - from[0]) * (i + 1)) / steps,
      from[1] + ((to[1] - from[1]) * (i + 1)) / steps,
    ]);
    return { type: "pointerMove", duration: 16, origin: "viewport", ...p };
  });
  await page.actions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", duration: 0, origin: "viewport", ...at(from) },
        { type: "pointerDown", button: 0 },
        ...moves,
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
}
const handles = () =>
  evaluate(`return document.querySelectorAll("[data-handle]").length;`);
const driver = await startDriver();
try {
  page = await driver.newSession(binary, [fixture]);
  await waitFor("the first page", pageShown, 20000);

  await test("the menu bar lists Strumenti before Annotazioni; File has Properties before Settings; Edit ends with the text edit", async () => {
    const bar = await evaluate(
      `return [...document.querySelectorAll('[role="menubar"] > [role="menuitem"], [role="menubar"] > button')].map((e) => e.textContent.trim());`,
    );
    assert.deepEqual(bar, [
      "File",
      "Modifica",
      "Visualizza",
      "Strumenti",
      "Annotazioni",
      "Aiuto",
    ]);
    assert.deepEqual(await menuEntries("File"), [
      "Apri",
      "Salva",
      "Salva con nome",
      "-",
      "Stampa",
      "Proprietà documento",
      "-",
      "Impostazioni",
      "-",
      "Accedi con Bremtal",
      "-",
      "Chiudi file",
    ]);
    const edit = await menuEntries("Modifica");
    assert.deepEqual(edit.slice(-2), ["-", "Modifica testo PDF"]);
  });

  await test("Strumenti PDF offers the redaction tool, which picks the rail's redaction tool", async () => {
    await clickNamed("button", "Strumenti PDF");
    const listed = await waitFor("the tools list", openMenuEntries, 5000);
    assert.ok(listed.includes("Oscuramento"), `listed: ${listed}`);
    await shot("tools-dropdown");
    await clickNamed('[role="menu"] [role="menuitem"]', "Oscuramento");
    await waitFor(
      "the redaction tool chosen",
      () =>
        evaluate(
          `return document.querySelector('[data-annotation-layer="0"]')?.getAttribute("data-tool") === "redact";`,
        ),
      3000,
    );
    assert.equal(await tabCount(), 1);
  });

  await test("Escape in the search bar closes the bar and leaves the document open", async () => {
    await key(CTRL, "f");
    await waitFor(
      "the focused search field",
      () =>
        evaluate(
          `return document.activeElement?.getAttribute("aria-label") === "Cerca nel documento…";`,
        ),
      3000,
    );
    await key(ESCAPE);
    await waitFor(
      "the search bar closed",
      () =>
        evaluate(
          `return !document.querySelector('input[aria-label="Cerca nel documento…"]');`,
        ),
      3000,
    );
    await sleep(300);
    assert.equal(await tabCount(), 1, "the document stays open");
    // Open again, then the focus leaves the field: Escape still closes only the bar.
    await key(CTRL, "f");
    await waitFor(
      "the search field",
      () =>
        evaluate(
          `return !!document.querySelector('input[aria-label="Cerca nel documento…"]');`,
        ),
      3000,
    );
    await evaluate(`document.activeElement.blur();`);
    await key(ESCAPE);
    await waitFor(
      "the search bar closed",
      () =>
        evaluate(
          `return !document.querySelector('input[aria-label="Cerca nel documento…"]');`,
        ),
      3000,
    );
    await sleep(300);
    assert.equal(await tabCount(), 1, "the document stays open");
  });

  await test("Escape with an annotation selected clears the selection; a second Escape closes the file", async () => {
    await clickNamed('[role="menubar"] [role="menuitem"]', "Annotazioni");
    await clickNamed('[role="menu"] [role="menuitem"]', "Forme");
    await clickNamed('[role="menu"] [role="menuitem"]', "Rettangolo");
    await waitFor(
      "the menus closed",
      async () => (await openMenuEntries()) === null,
      3000,
    );
    await dragOnPage([0.3, 0.3], [0.7, 0.5]);
    await waitFor(
      "the rectangle",
      () =>
        evaluate(
          `return document.querySelectorAll('[data-annotation-type="rectangle"]').length === 1;`,
        ),
      3000,
    );
    await key("v");
    await dragOnPage([0.5, 0.3], [0.5, 0.3], 1);
    await waitFor("the handles", async () => (await handles()) > 0, 3000);
    await shot("selected");
    await key(ESCAPE);
    await waitFor(
      "the selection cleared",
      async () => (await handles()) === 0,
      3000,
    );
    await sleep(300);
    assert.equal(await tabCount(), 1, "the document stays open");
    assert.equal(
      await evaluate(
        `return document.querySelectorAll('[data-annotation-type="rectangle"]').length;`,
      ),
      1,
    );
    await key(ESCAPE);
    await waitFor(
      "the document closed",
      async () => (await tabCount()) === 0,
      5000,
    );
    await shot("closed");
  });

  await test("Modifica > Modifica testo PDF on a page without text says so; Esegui OCR adesso opens the OCR dialog", async () => {
    await secondStart(binary, [blank], docs);
    await waitFor("the scanned page", pageShown, 20000);
    await clickNamed('[role="menubar"] [role="menuitem"]', "Modifica");
    await clickNamed('[role="menu"] [role="menuitem"]', "Modifica testo PDF");
    await waitFor(
      "the no-text notice",
      () =>
        evaluate(
          `return !!document.querySelector(".text-edit-notice")?.textContent.includes("Nessun testo modificabile");`,
        ),
      10000,
    );
    await shot("no-text");
    assert.equal(
      await evaluate(
        `return [...document.querySelectorAll(".text-edit-notice button")].map((b) => b.textContent.trim()).join();`,
      ),
      "Esegui OCR adesso",
    );
    await clickNamed(".text-edit-notice button", "Esegui OCR adesso");
    await waitFor(
      "the OCR dialog",
      () => evaluate(`return document.querySelector('[role="dialog"]')?.innerText.includes("Riconoscimento testo (OCR)") ?? false;`),
      5000,
    );
    await shot("ocr-dialog");
  });
} finally {
  if (page) await page.end();
}
finish();
