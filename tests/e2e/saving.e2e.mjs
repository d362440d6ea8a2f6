// Saving in the real window with the real front end: a highlight added through the annotation
// store is baked into the file by Ctrl+S (the page, rendered from the file, shows its colour in
// the box; "<file>.bak" holds the bytes from before; nothing is left pending), and annotations
// drawn afterwards survive the program being killed: the next start offers them back.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { writeTextPdf } from "./pdf-fixture.mjs";
import { pageHelpers } from "./page.mjs";
import { finish, sleep, startDriver, test, waitFor } from "./webdriver.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const docs = join(process.env.E2E_WORK, "docs");
mkdirSync(docs, { recursive: true });
const doc = join(realpathSync(docs), "contratto.pdf");
writeTextPdf(doc, { pages: [["Contratto di fornitura", "Articolo 1: oggetto del contratto"], ["Pagina due"]] });
const original = readFileSync(doc);

// The highlight: a band across the blank middle of page 1 (fractions of the page).
const BOX = { x: 0.15, y: 0.45, width: 0.5, height: 0.06 };
const highlight = (id, box) => ({
  id,
  type: "highlight",
  pageIndex: 0,
  ...box,
  rects: [box],
  color: "#FFEB3B",
  opacity: 0.35,
  createdAt: Date.now(),
});

const commandLog = process.env.QUIVA_TEST_COMMAND_LOG;
const commands = () =>
  existsSync(commandLog)
    ? readFileSync(commandLog, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line))
    : [];

let page;
const { evaluate, shot } = pageHelpers(() => page, { artefacts, prefix: "saving" });
const store = (expr) => evaluate(`const { app, annotations } = window.__quiva; return ${expr};`);
const layerItems = () =>
  evaluate(`return [...document.querySelectorAll('[data-annotation-layer="0"] [data-annotation-id]')].map((e) => e.getAttribute("data-annotation-id"));`);
const pageImageShown = () =>
  evaluate(`const img = document.querySelector(':is(#pdf-viewport-single, #pdf-viewport-scroll) img[alt="Pagina 1"]');
            return !!img && img.complete && img.naturalWidth > 0;`);
/** The colour of page 1's image at a point given in page fractions, as [r, g, b]. */
const imageColourAt = (fx, fy) =>
  page.inPage(
    `const done = arguments[arguments.length - 1];
     const img = document.querySelector(':is(#pdf-viewport-single, #pdf-viewport-scroll) img[alt="Pagina 1"]');
     img.decode().then(() => {
       const canvas = document.createElement("canvas");
       canvas.width = img.naturalWidth;
       canvas.height = img.naturalHeight;
       const g = canvas.getContext("2d");
       g.drawImage(img, 0, 0);
       const d = g.getImageData(Math.round(arguments[0] * img.naturalWidth), Math.round(arguments[1] * img.naturalHeight), 1, 1).data;
       done([d[0], d[1], d[2]]);
     }, () => done(null));`,
    [fx, fy],
  );

/** Page 1 of the file on disk, rendered by poppler, as a sampler of [r, g, b] at page fractions. */
function renderFromDisk(path) {
  const ppm = execFileSync("pdftoppm", ["-r", "50", "-f", "1", "-l", "1", path]);
  const header = ppm.subarray(0, 32).toString("latin1").split(/\s+/);
  const [width, height] = [Number(header[1]), Number(header[2])];
  const start = ppm.length - width * height * 3;
  return (fx, fy) => {
    const at = start + (Math.round(fy * (height - 1)) * width + Math.round(fx * (width - 1))) * 3;
    return [ppm[at], ppm[at + 1], ppm[at + 2]];
  };
}
const yellowish = ([r, g, b]) => r > 230 && g > 220 && b < 215 && b > 120;
const white = ([r, g, b]) => r > 245 && g > 245 && b > 245;

const running = () =>
  execFileSync("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
    "org.freedesktop.DBus.NameHasOwner", "string:com.bremtal.quiva"], { encoding: "utf8" }).includes("boolean true");
const programPid = () =>
  Number(
    /uint32 (\d+)/.exec(
      execFileSync("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:com.bremtal.quiva"], { encoding: "utf8" }),
    )[1],
  );

const ctrlS = () =>
  page.actions([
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

const driver = await startDriver();
try {
  page = await driver.newSession(binary, [doc]);

  await test("Ctrl+S bakes the highlight into the file, keeps a .bak and leaves nothing pending", async () => {
    await waitFor("the image of page 1", pageImageShown, 20000);
    assert.equal(await store(`app.getState().currentFile`), doc);
    // Backup on, and the session kept for the restart below, as the settings view would set them.
    await evaluate(`localStorage.setItem("quiva-auto-backup", "true");
                    localStorage.setItem("quiva-restore-session", "true");`);
    await evaluate(`window.__quiva.annotations.getState().addAnnotation(arguments[0]);`, [highlight("ann_e2e_1", BOX)]);
    assert.equal(await store(`annotations.getState().isDirty`), true);
    await waitFor("the highlight in the overlay", async () => (await layerItems()).includes("ann_e2e_1"));
    assert.ok(white(await imageColourAt(0.4, 0.48)), "before the save the page image has no highlight");
    await shot("before-save");

    await ctrlS();
    await waitFor("the reload after the save", () => store(`app.getState().fileVersion === 2`), 15000);
    const flattens = commands().filter((c) => c.cmd === "flatten_annotations");
    assert.equal(flattens.length, 1);
    assert.equal(flattens[0].args.path, doc);
    assert.equal(flattens[0].args.outputPath, undefined, "rewritten in place");
    assert.deepEqual(
      flattens[0].args.annotations.map((a) => [a.type, a.color, a.page_index]),
      [["highlight", "#FFEB3B", 0]],
    );

    assert.ok(readFileSync(`${doc}.bak`).equals(original), "the .bak holds the bytes from before the save");
    assert.ok(!readFileSync(doc).equals(original), "the file itself changed");
    const sample = renderFromDisk(doc);
    const inside = sample(BOX.x + BOX.width / 2, BOX.y + BOX.height / 2);
    const outside = sample(BOX.x + BOX.width / 2, BOX.y + BOX.height + 0.05);
    assert.ok(yellowish(inside), `the box is highlight-coloured on disk: ${inside}`);
    assert.ok(white(outside), `below the box the page is white: ${outside}`);
    assert.ok(white(renderFromDisk(`${doc}.bak`)(0.4, 0.48)), "the backup has no highlight");

    assert.equal(await store(`Object.keys(annotations.getState().annotations).length`), 0, "nothing is pending");
    assert.deepEqual(await layerItems(), [], "the overlay is empty");
    assert.equal(await store(`annotations.getState().isDirty`), false);
    assert.equal(
      await evaluate(`return Object.keys(localStorage).filter((k) => k.startsWith("quiva-autosave:")).length;`),
      0,
      "no auto-save record is left",
    );
    await waitFor("the page image read again", async () => yellowish(await imageColourAt(0.4, 0.48)), 10000);
    await sleep(300);
    await shot("after-save");
  });

  await test("after the program is killed with unsaved annotations, the next start offers them back", async () => {
    const box = { x: 0.2, y: 0.7, width: 0.4, height: 0.05 };
    await evaluate(`window.__quiva.annotations.getState().addAnnotation(arguments[0]);`, [highlight("ann_e2e_2", box)]);
    const key = `quiva-autosave:${doc}:2`;
    await waitFor("the auto-save record", () => evaluate(`return localStorage.getItem(arguments[0]) !== null;`, [key]), 5000);
    await waitFor("the saved status", () =>
      evaluate(`return (document.querySelector("[data-autosave-status]")?.textContent ?? "").includes("Salvato");`),
    );
    await shot("auto-saved");
    assert.equal(await evaluate(`return localStorage.getItem("quiva-last-exit-clean");`), "false");
    // Local storage reaches the disk a moment after the write.
    await sleep(2500);
    process.kill(programPid(), "SIGKILL");
    await waitFor("the killed program to go", () => !running(), 10000);
    await page.end();
    page = null;

    // The session restore brings the document back at the version the record names.
    page = await driver.newSession(binary, []);
    await waitFor("the restore offer", () => evaluate(`return !!document.querySelector("[data-autosave-restore]");`), 20000);
    const text = await evaluate(`return document.querySelector("[data-autosave-restore]").innerText;`);
    assert.match(text, /Ripristina annotazioni automatiche/);
    assert.match(text, /Trovate annotazioni salvate automaticamente da .+\. Vuoi ripristinarle o scartarle\?/);
    assert.match(text, /da \d{2}\/\d{2}\/\d{4}/, "the date as the Italian interface writes it");
    await waitFor("the image of page 1", pageImageShown, 20000);
    await sleep(300);
    await shot("restore-offer");
    assert.equal(await store(`Object.keys(annotations.getState().annotations).length`), 0);
    await evaluate(
      `[...document.querySelectorAll("[data-autosave-restore] button")].find((b) => b.textContent.trim() === "Ripristina").click();`,
    );
    await waitFor("the dialog to close", () => evaluate(`return !document.querySelector("[data-autosave-restore]");`));
    const restored = await store(`annotations.getState().annotations["ann_e2e_2"] ?? null`);
    assert.ok(restored, "the annotation is back under its id");
    assert.deepEqual([restored.x, restored.y, restored.width, restored.height], [box.x, box.y, box.width, box.height]);
    assert.equal(await store(`Object.keys(annotations.getState().annotations).length`), 1, "and only it");
    assert.equal(await store(`annotations.getState().isDirty`), true);
    await waitFor("the restored highlight in the overlay", async () => (await layerItems()).join() === "ann_e2e_2");
    assert.equal(await evaluate(`return document.querySelectorAll('[role="dialog"], .quiva-overlay').length;`), 0, "no dialog is left");
    await sleep(800);
    await shot("restored");
  });

  await test("the File menu offers Save and Save As; the settings have their saving section", async () => {
    const clickNamed = (name) =>
      evaluate(
        `const hit = [...document.querySelectorAll('button, [role="menuitem"]')].find(
           (b) => (b.getAttribute("aria-label") || b.textContent.trim()) === arguments[0]);
         if (!hit) return false;
         hit.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, pointerType: "mouse" }));
         hit.click();
         return true;`,
        [name],
      );
    assert.equal(await clickNamed("File"), true);
    await waitFor("the File menu", () => evaluate(`return !!document.querySelector('[role="menu"]');`));
    const entries = await evaluate(
      `return [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((e) => e.textContent.trim());`,
    );
    assert.deepEqual(entries.slice(0, 3), ["ApriCtrl+O", "SalvaCtrl+S", "Salva con nomeCtrl+Shift+S"]);
    await sleep(300);
    await shot("file-menu");
    await page.actions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }]);
    await evaluate(`window.__quiva.app.getState().setCurrentView("settings");`);
    await waitFor("the settings view", () => evaluate(`return !!document.querySelector("[data-settings-view]");`));
    assert.equal(await clickNamed("Salvataggio"), true);
    await waitFor("the saving section", () => evaluate(`return document.body.innerText.includes("Copia di sicurezza");`));
    const on = await evaluate(
      `return [...document.querySelectorAll('[role="switch"]')].map((s) => [s.getAttribute("aria-label"), s.getAttribute("aria-checked")]);`,
    );
    assert.deepEqual(on, [
      ["Salvataggio automatico", "false"],
      ["Salvataggio automatico annotazioni", "true"],
      ["Copia di sicurezza", "true"],
      ["Conferma sovrascrittura", "true"],
    ]);
    await evaluate(`document.querySelector('[role="switch"][aria-label="Salvataggio automatico"]').click();`);
    await waitFor("the interval row", () => evaluate(`return document.body.innerText.includes("Intervallo");`));
    assert.equal(await evaluate(`return localStorage.getItem("quiva-auto-save");`), "true");
    await sleep(400);
    await shot("settings-saving");
  });
} finally {
  if (page) await page.end();
}
finish();
