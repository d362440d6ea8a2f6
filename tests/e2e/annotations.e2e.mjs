// Annotations in the real window (ending with a save that bakes the signatures into the file,
// checked in a poppler render): the letter H picks the highlight tool and a drag over a line
// of text leaves a highlight, which Ctrl+Z takes away and Ctrl+Y brings back; with the rectangle tool a drag draws
// a rectangle, a click selects it with its handles, and Delete removes it; a sticky note, a text
// box and a line with its handles; a shape chosen from the Annotations menu's shapes submenu, and
// Ctrl+Z held back in text-edit mode. The tool comes from
// the stored tool preferences, which the page reads when it starts.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, realpathSync } from "node:fs";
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
const fixture = join(docs, "notes.pdf");
writeTextPdf(fixture, {
  pages: [
    [
      "Lorem ipsum dolor sit amet, consectetur.",
      "Second line of the first page.",
      "A third line to draw on.",
    ],
    ["The second page."],
  ],
});

let page;
const ui = pageHelpers(() => page, { artefacts, prefix: "annotations" });
const { evaluate } = ui;
/** A screenshot, once the window's picture has caught up with the page. */
const shot = async (name) => {
  await sleep(500);
  await ui.shot(name);
};
const CTRL = "\uE009";
const DELETE = "\uE017";
const chord = (...values) =>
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

/** The first page's layer box in the viewport's CSS pixels. */
const layerBox = () =>
  evaluate(`const r = document.querySelector('[data-annotation-layer="0"]')?.getBoundingClientRect();
            return r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;`);
/** A drag in the viewport from one page fraction to another, in small steps. */
async function dragOnPage(from, to, steps = 12) {
  const box = await layerBox();
  const at = ([fx, fy]) => ({
    x: Math.round(box.left + fx * box.width),
    y: Math.round(box.top + fy * box.height),
  });
  const start = at(from);
  const moves = [];
  for (let i = 1; i <= steps; i++) {
    const p = at([
      from[0] + ((to[0] - from[0]) * i) / steps,
      from[1] + ((to[1] - from[1]) * i) / steps,
    ]);
    moves.push({
      type: "pointerMove",
      duration: 16,
      origin: "viewport",
      x: p.x,
      y: p.y,
    });
  }
  await page.actions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        {
          type: "pointerMove",
          duration: 0,
          origin: "viewport",
          x: start.x,
          y: start.y,
        },
        { type: "pointerDown", button: 0 },
        ...moves,
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
}
const clickOnPage = (at) => dragOnPage(at, at, 1);
const drawn = (type) =>
  evaluate(
    `return document.querySelectorAll('[data-annotation-type="' + arguments[0] + '"]').length;`,
    [type],
  );

/** Stores the tool preference, reloads the page and opens the fixture through a second start. */
async function startWithTool(tool) {
  await page.inPage(
    `const done = arguments[arguments.length - 1];
     localStorage.setItem("quiva-annotation-preferences", JSON.stringify({ state: { activeTool: arguments[0] }, version: 0 }));
     done(true);
     setTimeout(() => location.reload(), 50);`,
    [tool],
  );
  await sleep(300);
  await waitFor(
    "the reloaded page",
    () =>
      evaluate(
        `return document.readyState === "complete" && !!document.querySelector(".app-root");`,
      ),
    15000,
  );
  await secondStart(binary, [fixture], docs);
  await waitFor(
    "the first page's layer",
    async () => (await layerBox())?.width > 0,
    20000,
  );
  await waitFor(
    "the page image",
    () =>
      evaluate(
        `const img = document.querySelector(':is(#pdf-viewport-single, #pdf-viewport-scroll) img[alt="Pagina 1"]'); return !!img && img.complete && img.naturalWidth > 0;`,
      ),
    20000,
  );
  // The reload dropped the annotations still pending from the step before: the page offers them
  // back, and the test starts afresh.
  await evaluate(
    `[...document.querySelectorAll("[data-autosave-restore] button")].find((b) => b.textContent.trim() === "Scarta")?.click();`,
  );
  await waitFor(
    "no restore offer",
    () =>
      evaluate(`return !document.querySelector("[data-autosave-restore]");`),
    3000,
  );
  assert.equal(
    await evaluate(
      `return document.querySelector('[data-annotation-layer="0"]').getAttribute("data-tool");`,
    ),
    tool,
  );
}

/** Clicks the element of `css` whose label (or text) is `text`, through a real pointer click. */
const clickLabel = async (css, text) => {
  const find = `const hit = [...document.querySelectorAll(arguments[0])].find((e) => (e.firstElementChild?.textContent ?? e.textContent) === arguments[1]);`;
  await waitFor(text, () => evaluate(`${find} return !!hit;`, [css, text]), 3000);
  await evaluate(`${find} hit.setAttribute("data-e2e-target", "");`, [css, text]);
  await page.click(await page.find("[data-e2e-target]"));
  await evaluate(`document.querySelector("[data-e2e-target]")?.removeAttribute("data-e2e-target");`);
};

const driver = await startDriver();
try {
  page = await driver.newSession(binary, []);
  await waitFor(
    "the page",
    () => evaluate(`return !!document.querySelector(".app-root");`),
    20000,
  );
  // The drags are measured on the page as laid out without the assistant dock beside it.
  await evaluate(`window.__quiva.app.getState().setAiDockOpen(false); return true;`);

  await test("H picks the highlight tool, and a drag over a line of text leaves one highlight", async () => {
    await startWithTool("select");
    await chord("h");
    await waitFor(
      "the highlight tool",
      () =>
        evaluate(
          `return document.querySelector('[data-annotation-layer="0"]').getAttribute("data-tool") === "highlight";`,
        ),
      3000,
    );
    // The first line's baseline is 72 pt below the top of a 792 pt page, its capitals 10 pt high.
    await dragOnPage([72 / 612, 58 / 792], [380 / 612, 76 / 792]);
    await waitFor(
      "the highlight",
      async () => (await drawn("highlight")) === 1,
      3000,
    );
    const rect = await evaluate(
      `const r = document.querySelector('[data-annotation-type="highlight"] rect').getBoundingClientRect();
       const l = document.querySelector('[data-annotation-layer="0"]').getBoundingClientRect();
       return { x: (r.left - l.left) / l.width, w: r.width / l.width, h: r.height / l.height };`,
    );
    assert.ok(
      Math.abs(rect.x - 72 / 612) < 0.01 && Math.abs(rect.w - 308 / 612) < 0.01,
      JSON.stringify(rect),
    );
    assert.ok(rect.h > 0.015 && rect.h < 0.03, JSON.stringify(rect));
    await shot("highlight");
    // A press on it selects it, whatever the tool, and draws nothing new.
    await clickOnPage([200 / 612, 68 / 792]);
    await waitFor(
      "its handles",
      () =>
        evaluate(
          `return document.querySelectorAll("[data-handle]").length === 10;`,
        ),
      3000,
    );
    assert.equal(await drawn("highlight"), 1);
    await shot("highlight-selected");
  });

  await test("Ctrl+Z takes the highlight away and Ctrl+Y brings it back", async () => {
    await chord(CTRL, "z");
    await waitFor(
      "no highlight",
      async () => (await drawn("highlight")) === 0,
      3000,
    );
    await chord(CTRL, "y");
    await waitFor(
      "the highlight again",
      async () => (await drawn("highlight")) === 1,
      3000,
    );
  });

  await test("a rectangle drawn, selected with its handles, and removed with Delete", async () => {
    await startWithTool("rectangle");
    await dragOnPage([0.3, 0.3], [0.7, 0.5]);
    await waitFor(
      "the rectangle",
      async () => (await drawn("rectangle")) === 1,
      3000,
    );
    // A press on its edge selects it and shows the handles.
    await clickOnPage([0.5, 0.3]);
    await waitFor(
      "the handles",
      () =>
        evaluate(
          `return document.querySelectorAll("[data-handle]").length === 10;`,
        ),
      3000,
    );
    await dragOnPage([0.7, 0.5], [0.8, 0.6], 6);
    const box = await evaluate(
      `const r = document.querySelector('[data-annotation-type="rectangle"] rect').getBoundingClientRect();
       const l = document.querySelector('[data-annotation-layer="0"]').getBoundingClientRect();
       return { w: r.width / l.width, h: r.height / l.height };`,
    );
    assert.ok(
      Math.abs(box.w - 0.5) < 0.02 && Math.abs(box.h - 0.3) < 0.02,
      `resized from the corner: ${JSON.stringify(box)}`,
    );
    await shot("rectangle-selected");
    await page.actions([
      {
        type: "key",
        id: "keyboard",
        actions: [
          { type: "keyDown", value: DELETE },
          { type: "keyUp", value: DELETE },
        ],
      },
    ]);
    await waitFor(
      "no rectangle",
      async () => (await drawn("rectangle")) === 0,
      3000,
    );
    await chord(CTRL, "z");
    await waitFor(
      "the rectangle back",
      async () => (await drawn("rectangle")) === 1,
      3000,
    );
  });

  await test("a sticky note opens where clicked and keeps what is typed", async () => {
    await startWithTool("sticky-note");
    await clickOnPage([0.5, 0.5]);
    await waitFor(
      "the note",
      async () => (await drawn("sticky-note")) === 1,
      3000,
    );
    await page.click(
      await page.find('textarea[aria-label="Testo della nota"]'),
    );
    await page.actions([
      {
        type: "key",
        id: "keyboard",
        actions: [..."Da rivedere"].flatMap((c) => [
          { type: "keyDown", value: c },
          { type: "keyUp", value: c },
        ]),
      },
    ]);
    await waitFor(
      "the note's text",
      () =>
        evaluate(
          `return document.querySelector('textarea[aria-label="Testo della nota"]').value === "Da rivedere";`,
        ),
      3000,
    );
    await shot("sticky-note");
    // Closed, it is a small button that opens it again.
    await page.click(await page.find('button[aria-label="Chiudi nota"]'));
    await page.find('button[aria-label="Apri nota"]');
  });

  await test("a text box takes the focus where clicked and shows its text once deselected", async () => {
    await startWithTool("text");
    await clickOnPage([0.4, 0.45]);
    await waitFor(
      "the focused editor",
      () =>
        evaluate(
          `return document.activeElement?.getAttribute("aria-label") === "Testo dell'annotazione";`,
        ),
      3000,
    );
    await page.actions([
      {
        type: "key",
        id: "keyboard",
        actions: [..."Ciao"].flatMap((c) => [
          { type: "keyDown", value: c },
          { type: "keyUp", value: c },
        ]),
      },
    ]);
    await clickOnPage([0.8, 0.3]);
    await waitFor(
      "the text on the page",
      () =>
        evaluate(
          `return document.querySelector('[data-annotation-type="text"]')?.textContent === "Ciao";`,
        ),
      3000,
    );
    assert.equal(
      await evaluate(
        `return document.querySelectorAll("[data-selection-marks], textarea").length;`,
      ),
      0,
    );
    await shot("text");
  });

  await test("a line shows its end and thickness handles when selected", async () => {
    await startWithTool("line");
    await dragOnPage([0.2, 0.7], [0.6, 0.45]);
    await waitFor("the line", async () => (await drawn("line")) === 1, 3000);
    await clickOnPage([0.4, 0.575]);
    await waitFor(
      "the line handles",
      () =>
        evaluate(
          `return !!document.querySelector('[data-handle="thickness"]');`,
        ),
      3000,
    );
    await dragOnPage(
      [0.4, 0.575],
      [0.4, 0.575 - 40 / (await layerBox()).height],
      8,
    );
    const width = await evaluate(
      `return Number(document.querySelector('[data-annotation-type="line"] line:nth-of-type(2)').getAttribute("stroke-width"));`,
    );
    assert.equal(width, 6, "4 steps of 10 px up from 2");
    await shot("line-selected");
  });

  // The annotation interface around the layer: the properties panel and the signature dialog.
  /** A press and release with the mouse at a viewport point, or along a path of points. */
  const mousePath = (points) =>
    page.actions([
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          {
            type: "pointerMove",
            duration: 0,
            origin: "viewport",
            x: points[0].x,
            y: points[0].y,
          },
          { type: "pointerDown", button: 0 },
          ...points
            .slice(1)
            .map((p) => ({
              type: "pointerMove",
              duration: 16,
              origin: "viewport",
              x: p.x,
              y: p.y,
            })),
          { type: "pointerUp", button: 0 },
        ],
      },
    ]);
  const clickCss = async (css) => page.click(await page.find(css));
  const key = (value) =>
    page.actions([
      {
        type: "key",
        id: "keyboard",
        actions: [
          { type: "keyDown", value },
          { type: "keyUp", value },
        ],
      },
    ]);

  await test("the properties panel recolours a selected highlight as one undo step", async () => {
    await startWithTool("highlight");
    const panelShown = () =>
      evaluate(
        `return document.querySelector('[data-testid="properties-panel"]').dataset.shown === "true";`,
      );
    assert.equal(await panelShown(), false, "collapsed with nothing selected");
    await dragOnPage([72 / 612, 58 / 792], [380 / 612, 76 / 792]);
    await waitFor(
      "the highlight",
      async () => (await drawn("highlight")) === 1,
      3000,
    );
    await clickOnPage([200 / 612, 68 / 792]);
    await waitFor("the panel", panelShown, 3000);
    assert.equal(
      await evaluate(
        `return document.querySelector('[data-testid="properties-panel"] h2').textContent;`,
      ),
      "Evidenziazione",
    );
    await clickCss(
      '[data-testid="properties-panel"] button[aria-label="#2196F3"]',
    );
    const fill = () =>
      evaluate(
        `return document.querySelector('[data-annotation-type="highlight"] g[fill]')?.getAttribute("fill");`,
      );
    await waitFor(
      "the blue highlight",
      async () => (await fill()) === "#2196F3",
      3000,
    );
    await sleep(400);
    await shot("properties-panel");
    // One undo step: Ctrl+Z brings the yellow back, the highlight stays.
    await chord(CTRL, "z");
    await waitFor(
      "the old colour",
      async () => (await fill())?.toUpperCase() === "#FFEB3B",
      3000,
    );
    assert.equal(await drawn("highlight"), 1);
  });

  await test("S picks the signature tool; a dragged area, a drawn signature and Posiziona firma put it there", async () => {
    await key("s");
    await waitFor(
      "the signature tool",
      () =>
        evaluate(
          `return document.querySelector('[data-annotation-layer="0"]').getAttribute("data-tool") === "signature";`,
        ),
      3000,
    );
    assert.equal(
      await evaluate(
        `return document.querySelector('nav [aria-label="Firma"]').getAttribute("aria-pressed");`,
      ),
      "true",
    );
    await dragOnPage([0.55, 0.55], [0.85, 0.65]);
    await waitFor(
      "the signature dialog",
      () =>
        evaluate(
          `return !!document.querySelector('[data-testid="signature-surface"]');`,
        ),
      3000,
    );
    const surface =
      await evaluate(`const r = document.querySelector('[data-testid="signature-surface"]').getBoundingClientRect();
                                    return { left: r.left, top: r.top, width: r.width, height: r.height };`);
    const wave = [];
    for (let i = 0; i <= 24; i++) {
      wave.push({
        x: Math.round(surface.left + surface.width * (0.1 + (0.8 * i) / 24)),
        y: Math.round(
          surface.top + surface.height * (0.5 + 0.25 * Math.sin(i / 2)),
        ),
      });
    }
    await mousePath(wave);
    await sleep(200);
    await shot("signature-dialog");
    await clickCss('[role="dialog"] button.bg-primary');
    await waitFor(
      "the signature on the page",
      async () => (await drawn("signature")) === 1,
      3000,
    );
    assert.equal(
      await evaluate(
        `return !!document.querySelector('[data-testid="signature-surface"]');`,
      ),
      false,
      "the dialog closed",
    );
    const placed =
      await evaluate(`const r = document.querySelector('[data-annotation-type="signature"] image').getBoundingClientRect();
                                   const l = document.querySelector('[data-annotation-layer="0"]').getBoundingClientRect();
                                   return { x: (r.left - l.left) / l.width, y: (r.top - l.top) / l.height, w: r.width / l.width, h: r.height / l.height };`);
    for (const [k, want] of [
      ["x", 0.55],
      ["y", 0.55],
      ["w", 0.3],
      ["h", 0.1],
    ]) {
      assert.ok(
        Math.abs(placed[k] - want) < 0.01,
        `${k}: ${JSON.stringify(placed)}`,
      );
    }
    // The image is dark ink on a transparent background.
    const ink = await page.inPage(
      `const done = arguments[arguments.length - 1];
       const img = new Image();
       img.onload = () => {
         const c = document.createElement("canvas");
         c.width = img.width; c.height = img.height;
         const ctx = c.getContext("2d");
         ctx.drawImage(img, 0, 0);
         const d = ctx.getImageData(0, 0, c.width, c.height).data;
         let inked = 0, light = 0;
         for (let i = 0; i < d.length; i += 4) {
           if (d[i + 3] < 128) continue;
           inked++;
           if (d[i] + d[i + 1] + d[i + 2] > 3 * 110) light++;
         }
         done({ w: c.width, h: c.height, corner: d[3], inked, light });
       };
       img.src = document.querySelector('[data-annotation-type="signature"] image').getAttribute("href");`,
    );
    assert.deepEqual(
      [ink.w, ink.h, ink.corner],
      [400, 120, 0],
      JSON.stringify(ink),
    );
    assert.ok(ink.inked > 200 && ink.light === 0, JSON.stringify(ink));
    assert.equal(
      await evaluate(
        `return document.querySelector('[data-annotation-layer="0"]').getAttribute("data-tool");`,
      ),
      "select",
    );
    await sleep(300);
    await shot("signature-placed");
  });
  await test("the sidebar's layer list shows the page's annotations; a click on a row selects it", async () => {
    await clickCss('.page-sidebar button[aria-label="Annotazioni"]');
    await waitFor(
      "the rows",
      () =>
        evaluate(
          `return document.querySelectorAll("[data-layer-row]").length === 2;`,
        ),
      3000,
    );
    const names = await evaluate(
      `return [...document.querySelectorAll("[data-layer-row]")].map((r) => r.getAttribute("aria-label"));`,
    );
    assert.deepEqual(names, ["Evidenziazione", "Firma"]);
    await clickCss('[data-layer-row="1"]');
    await waitFor(
      "the signature selected",
      () =>
        evaluate(
          `return document.querySelector('[data-testid="properties-panel"] h2')?.textContent === "Firma";`,
        ),
      3000,
    );
    await sleep(300);
    await shot("layers");
  });

  await test("Strumenti > Firma with a typed name in a handwriting face places it at the default spot", async () => {
    /** Clicks, as the user would, the first element of `css` whose text is `text`. */
    const clickText = async (css, text) => {
      await waitFor(
        text,
        () =>
          evaluate(
            `return [...document.querySelectorAll(arguments[0])].some((e) => e.textContent === arguments[1]);`,
            [css, text],
          ),
        3000,
      );
      await evaluate(
        `[...document.querySelectorAll(arguments[0])].find((e) => e.textContent === arguments[1]).setAttribute("data-e2e-target", "");`,
        [css, text],
      );
      await clickCss("[data-e2e-target]");
      await evaluate(
        `document.querySelector("[data-e2e-target]")?.removeAttribute("data-e2e-target");`,
      );
    };
    await clickText('[role="menubar"] [role="menuitem"]', "Strumenti");
    await clickText('[role="menu"] [role="menuitem"]', "Firma");
    await waitFor(
      "the signature dialog",
      () => evaluate(`return !!document.querySelector('[role="dialog"]');`),
      3000,
    );
    await clickText('[role="dialog"] button', "Scrivi");
    await clickCss('[role="dialog"] input[type="text"]');
    await page.actions([
      {
        type: "key",
        id: "keyboard",
        actions: [..."Giulia Verdi"].flatMap((value) => [
          { type: "keyDown", value },
          { type: "keyUp", value },
        ]),
      },
    ]);
    assert.equal(
      await evaluate(
        `return document.querySelector('[role="dialog"] input[type="text"]').value;`,
      ),
      "Giulia Verdi",
    );
    await clickCss('[role="dialog"] button[style*="Great Vibes"]');
    assert.equal(
      await evaluate(
        `return document.querySelector('[role="dialog"] button[style*="Great Vibes"]').getAttribute("aria-pressed");`,
      ),
      "true",
    );
    // The bundled face is loaded, not left to the generic cursive family.
    await waitFor(
      "the handwriting face",
      () =>
        evaluate(
          `return [...document.fonts].some((f) => f.family.replace(/["']/g, "") === "Great Vibes" && f.status === "loaded");`,
        ),
      5000,
    );
    await page.inPage(
      `const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`,
    );
    await sleep(800);
    await shot("signature-typed");
    await clickCss('[role="dialog"] button.bg-primary');
    await waitFor(
      "two signatures",
      async () => (await drawn("signature")) === 2,
      3000,
    );
    const placed =
      await evaluate(`const all = document.querySelectorAll('[data-annotation-type="signature"] image');
                                   const r = all[all.length - 1].getBoundingClientRect();
                                   const l = document.querySelector('[data-annotation-layer="0"]').getBoundingClientRect();
                                   return { x: (r.left - l.left) / l.width, y: (r.top - l.top) / l.height, w: r.width / l.width, h: r.height / l.height };`);
    for (const [k, want] of [
      ["x", 0.2],
      ["y", 0.8],
      ["w", 0.3],
      ["h", 0.1],
    ]) {
      assert.ok(
        Math.abs(placed[k] - want) < 0.01,
        `${k}: ${JSON.stringify(placed)}`,
      );
    }
  });

  await test("Annotazioni > Forme opens beside its entry; Triangolo picks the triangle tool, which draws one", async () => {
    /** Clicks, as the user would, the first element of `css` whose own first text is `text`. */
    await clickLabel('[role="menubar"] [role="menuitem"]', "Annotazioni");
    await clickLabel('[role="menu"] [role="menuitem"]', "Forme");
    await waitFor("the shapes submenu", () => evaluate(`return document.querySelectorAll('[role="menu"]').length === 2;`), 3000);
    const [menu, sub] = await evaluate(
      `return [...document.querySelectorAll('[role="menu"]')].map((m) => { const r = m.getBoundingClientRect(); return { left: r.left, right: r.right }; });`,
    );
    assert.ok(sub.left >= menu.right - 8, `the submenu opens to the side: ${JSON.stringify({ menu, sub })}`);
    const disabled = await evaluate(
      `return [...document.querySelectorAll('[role="menu"]')[1].querySelectorAll('[role="menuitem"]')].filter((e) => e.hasAttribute("data-disabled")).map((e) => e.textContent);`,
    );
    assert.deepEqual(disabled, ["Pentagono", "Esagono", "Stella", "Freccia piena", "Croce", "Disegna forma personalizzata"]);
    await shot("shapes-submenu");
    await clickLabel('[role="menu"] [role="menuitem"]', "Triangolo");
    await waitFor("the menus closed", () => evaluate(`return !document.querySelector('[role="menu"]');`), 3000);
    assert.equal(await evaluate(`return document.querySelector('[data-annotation-layer="0"]').getAttribute("data-tool");`), "triangle");
    await dragOnPage([0.3, 0.55], [0.5, 0.7]);
    await waitFor("the triangle", async () => (await drawn("triangle")) === 1, 3000);

    // In text-edit mode Ctrl+Z leaves the triangle and shows the hint instead.
    await clickLabel('[role="menubar"] [role="menuitem"]', "Strumenti");
    await clickLabel('[role="menu"] [role="menuitem"]', "Modifica testo PDF");
    await waitFor("text-edit mode", () => evaluate(`return !document.querySelector('[role="menu"]');`), 3000);
    await chord(CTRL, "z");
    const hint = "In modalità modifica testo le scorciatoie di annullamento ed eliminazione sono disattivate.";
    await waitFor("the hint", () => evaluate(`return [...document.querySelectorAll('[role="status"]')].some((e) => e.textContent.includes(arguments[0]));`, [hint]), 3000);
    assert.equal(await drawn("triangle"), 1);
    await shot("text-edit-hint");
  });
  await test("Ctrl+S bakes the signatures into the file: dark ink on the white page where they were placed", async () => {
    await clickLabel('[role="menubar"] [role="menuitem"]', "Strumenti");
    await clickLabel('[role="menu"] [role="menuitem"]', "Modifica testo PDF");
    await waitFor("text-edit mode off", () => evaluate(`return !document.querySelector('[role="menu"]');`), 3000);
    const boxes = await evaluate(
      `const l = document.querySelector('[data-annotation-layer="0"]').getBoundingClientRect();
       return [...document.querySelectorAll('[data-annotation-type="signature"] image')].map((i) => {
         const r = i.getBoundingClientRect();
         return { x: (r.left - l.left) / l.width, y: (r.top - l.top) / l.height, w: r.width / l.width, h: r.height / l.height };
       });`,
    );
    assert.ok(boxes.length >= 1, "a signature to save");
    const before = readFileSync(fixture);
    await chord(CTRL, "s");
    await waitFor("the saved file", () => !readFileSync(fixture).equals(before), 10000);
    await waitFor("the overlay emptied by the reload", async () => (await drawn("signature")) === 0, 10000);
    const ppm = execFileSync("pdftoppm", ["-r", "72", "-f", "1", "-l", "1", fixture], { maxBuffer: 16 << 20 });
    const header = ppm.subarray(0, 32).toString("latin1").split(/\s+/);
    const [width, height] = [Number(header[1]), Number(header[2])];
    const start = ppm.length - width * height * 3;
    const dark = (box) => {
      let n = 0;
      for (let y = Math.floor(box.y * height); y < Math.ceil((box.y + box.h) * height); y++)
        for (let x = Math.floor(box.x * width); x < Math.ceil((box.x + box.w) * width); x++) {
          const at = start + (y * width + x) * 3;
          if (ppm[at] + ppm[at + 1] + ppm[at + 2] < 3 * 110) n++;
        }
      return n;
    };
    for (const box of boxes) assert.ok(dark(box) > 20, `dark ink in ${JSON.stringify(box)}: ${dark(box)} pixels`);
    assert.equal(dark({ x: 0.02, y: 0.92, w: 0.1, h: 0.06 }), 0, "the bottom-left corner stays white");
  });
} finally {
  if (page) await page.end();
}
finish();
