// The document toolbar and the editor settings in the real window: the bar's controls in their
// order with a Save button that bakes a pending annotation into the file; in the continuous view
// of a 36-page document, fit width and then fit page at page 16 keep page 16 in view and on the
// counter; the settings' snap switch is stored and the annotation row resets the tool settings.
import { mkdirSync, readFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { pageHelpers } from "./page.mjs";
import { finish, sleep, startDriver, test, waitFor } from "./webdriver.mjs";
import { writeTextPdf } from "./pdf-fixture.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const docs = join(process.env.E2E_WORK, "docs");
mkdirSync(docs, { recursive: true });
const fixture = join(docs, "manuale.pdf");
writeTextPdf(fixture, { pages: Array.from({ length: 36 }, (_, i) => [`Pagina del manuale ${i + 1}`]) });
const path = realpathSync(fixture);

let page;
const { evaluate, shot } = pageHelpers(() => page, { artefacts, prefix: "toolbar" });
const store = (expr, args = []) => evaluate(`const { app, annotations } = window.__quiva; return ${expr};`, args);
const button = (label) => page.find(`button[aria-label="${label}"]`);
const ENTER = "\uE007";
const type = (text) =>
  page.actions([
    { type: "key", id: "keyboard", actions: [...text].flatMap((c) => [{ type: "keyDown", value: c }, { type: "keyUp", value: c }]) },
  ]);
/** The 0-based pages whose box shows in the continuous view, and the share of the view each takes. */
const pagesInView = () =>
  evaluate(`const el = document.getElementById("pdf-viewport-scroll");
            const view = el.getBoundingClientRect();
            return [...el.querySelectorAll("[data-page-index]")].flatMap((slot) => {
              const r = slot.querySelector(".pdf-page-chrome").getBoundingClientRect();
              const seen = Math.min(r.bottom, view.bottom) - Math.max(r.top, view.top);
              return seen > 0 ? [[Number(slot.dataset.pageIndex), Math.round((seen / view.height) * 100)]] : [];
            });`);
const zoomShown = () => evaluate(`return document.querySelector('button[aria-label="Livello di zoom"]').textContent;`);

const driver = await startDriver();
try {
  page = await driver.newSession(binary, [fixture]);
  await waitFor("the first page", () => evaluate(`return !!document.querySelector("#pdf-viewport-single img");`), 20000);

  await test("the toolbar lists its controls in order, Save among them", async () => {
    const labels = await evaluate(`const bar = document.querySelector('button[aria-label="Chiudi file (Esc)"]').parentElement;
                                   return [...bar.querySelectorAll("button")].map((b) => b.getAttribute("aria-label") || b.textContent.trim());`);
    assert.deepEqual(labels, [
      "Chiudi file (Esc)",
      "Apri file (Ctrl+O)",
      "Pagina precedente (←)",
      "Numero pagina",
      "Pagina successiva (→)",
      "Riduci zoom (Ctrl+-)",
      "Livello di zoom",
      "Aumenta zoom (Ctrl++)",
      "Scorrimento continuo",
      "Adatta alla larghezza",
      "Adatta alla pagina",
      "Sinistra",
      "Centro",
      "Cerca nel documento (Ctrl+F)",
      "Strumenti PDF",
      "Salva (Ctrl+S)",
      "Stampa / Apri con app predefinita",
      "Proprietà documento",
      "Blocca viewport (impedisce zoom accidentale)",
      "Modifica testo nel PDF",
      "Assistente AI",
    ]);
    await shot("bar");
  });

  await test("Save bakes a pending annotation into the open file", async () => {
    const before = readFileSync(path);
    await store(
      `annotations.getState().addAnnotation({ id: "ann_e2e", type: "rectangle", pageIndex: 0, x: 0.1, y: 0.3,
         width: 0.3, height: 0.1, color: "#FF0000", opacity: 1, createdAt: 1 }), true`,
    );
    await page.click(await button("Salva (Ctrl+S)"));
    await waitFor("the file rewritten", async () => !readFileSync(path).equals(before), 15000);
    await waitFor("nothing pending", () => store(`Object.keys(annotations.getState().annotations).length === 0`), 10000);
    assert.match(readFileSync(path, "latin1"), /%PDF-/);
  });

  await test("in the continuous view, fit width then fit page at page 16 keep page 16 in view", async () => {
    await page.click(await button("Scorrimento continuo"));
    await waitFor("the continuous view", () =>
      evaluate(`return document.querySelectorAll("#pdf-viewport-scroll [data-page-index]").length === 36;`),
    10000);
    await page.click(await button("Numero pagina"));
    await waitFor("the page field", () => evaluate(`return !!document.querySelector('input[aria-label="Numero pagina"]');`));
    await type(`16${ENTER}`);
    await waitFor("page 16 at the top", async () => (await pagesInView()).some(([p, share]) => p === 15 && share > 50), 10000);
    // The smooth scroll and the rest of the page tracking are over.
    await sleep(1200);
    for (const label of ["Adatta alla larghezza", "Adatta alla pagina"]) {
      const zoom = await zoomShown();
      await page.click(await button(label));
      await waitFor(`the zoom of ${label}`, async () => (await zoomShown()) !== zoom, 5000);
      await sleep(1200);
      const shown = await pagesInView();
      const best = shown.reduce((a, b) => (b[1] > a[1] ? b : a), [-1, 0]);
      assert.equal(best[0], 15, `${label}: page 16 fills the view most, not ${JSON.stringify(shown)}`);
      assert.equal(await store(`app.getState().currentPage`), 15, `${label}: the counter says 16`);
      assert.equal(await evaluate(`return document.querySelector('button[aria-label="Numero pagina"]').textContent;`), "16");
    }
    await shot("fit-page-16");
  });

  await test("settings: the snap switch is stored, the annotation row resets the tool settings", async () => {
    await store(`annotations.getState().setActiveColor("#00FF00"), annotations.getState().setActiveStrokeWidth(7), true`);
    await store(`app.getState().setCurrentView("settings"), true`);
    await waitFor("the settings view", () => evaluate(`return !!document.querySelector("[data-settings-view]");`), 5000);
    const clickText = async (css, text) => {
      await evaluate(
        `const hit = [...document.querySelectorAll(arguments[0])].find((e) => (e.getAttribute("aria-label") || e.textContent.trim()) === arguments[1]);
         hit.setAttribute("data-e2e-target", "");`,
        [css, text],
      );
      await page.click(await page.find("[data-e2e-target]"));
      await evaluate(`document.querySelector("[data-e2e-target]").removeAttribute("data-e2e-target");`);
    };
    await clickText("nav button", "Editor");
    await waitFor("the snap switch", () => evaluate(`return !!document.querySelector('[role="switch"][aria-label="Aggancia alla griglia"]');`), 3000);
    await page.click(await page.find('[role="switch"][aria-label="Aggancia alla griglia"]'));
    assert.equal(await evaluate(`return localStorage.getItem("quiva-snap-grid");`), "true");
    await clickText("nav button", "Generale");
    await waitFor("the annotation row", () => evaluate(`return document.body.innerText.includes("Preferenze annotazioni");`), 3000);
    await shot("settings-general");
    await clickText("button", "Ripristina preferenze annotazioni");
    const prefs = await store(`(({ activeTool, activeColor, activeStrokeWidth }) => ({ activeTool, activeColor, activeStrokeWidth }))(annotations.getState())`);
    assert.deepEqual(prefs, { activeTool: "select", activeColor: "#FFEB3B", activeStrokeWidth: 2 });
    assert.doesNotMatch(await evaluate(`return localStorage.getItem("quiva-annotation-preferences") ?? "";`), /#00FF00/);
  });
} finally {
  if (page) await page.end();
}
finish();
