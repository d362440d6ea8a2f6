// The main road in the real window with the real front end: open a PDF from the command line,
// page, zoom, switch to the continuous view, open a second one through a second start, find both
// again after a restart, and drop a file on the window. Italian is the default language; the
// page commands are counted in the command log of the application built for tests.
import { copyFileSync, existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import assert from "node:assert/strict";
import { pageHelpers } from "./page.mjs";
import { finish, runProgram, secondStart, sleep, startDriver, test, waitFor } from "./webdriver.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const docs = join(process.env.E2E_WORK, "docs");
mkdirSync(docs, { recursive: true });
const sample = new URL("../../samples/sample.pdf", import.meta.url);
const alpha = join(docs, "alpha.pdf");
const beta = join(docs, "beta.pdf");
const dropped = join(docs, "dropped file è.pdf");
const dragged = join(docs, "dragged.pdf");
for (const copy of [alpha, beta, dropped, dragged]) copyFileSync(sample, copy);

// ---- the command log ------------------------------------------------------------------------

const commandLog = process.env.QUIVA_TEST_COMMAND_LOG;
const commands = () =>
  existsSync(commandLog)
    ? readFileSync(commandLog, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line))
    : [];
const mark = () => commands().length;
const since = (from, cmd) => commands().slice(from).filter((c) => c.cmd === cmd);
const renders = (from) => since(from, "render_page").map((c) => ({ page: c.args.pageIndex, scale: c.args.options?.scale }));
const opens = (from, path) => since(from, "open_pdf").filter((c) => c.args.path === path).length;

// ---- the page -------------------------------------------------------------------------------

let page;
const { evaluate, shot } = pageHelpers(() => page, { artefacts, prefix: "main-road" });

/** True once the image of page n (1-based) has loaded, anywhere in the viewer. */
const pageImageShown = (n) =>
  evaluate(
    `const img = document.querySelector(':is(#pdf-viewport-single, #pdf-viewport-scroll) img[alt="' + arguments[0] + '"]');
     return !!img && img.complete && img.naturalWidth > 0;`,
    [`Pagina ${n}`],
  );
/** The share of dark pixels in the image of page n: text on a white page has some. */
const pageInk = (n) =>
  page.inPage(
    `const done = arguments[arguments.length - 1];
     const img = document.querySelector(':is(#pdf-viewport-single, #pdf-viewport-scroll) img[alt="' + arguments[0] + '"]');
     if (!img) return done(-1);
     img.decode().then(() => {
       const canvas = document.createElement("canvas");
       canvas.width = img.naturalWidth;
       canvas.height = img.naturalHeight;
       const g = canvas.getContext("2d");
       g.drawImage(img, 0, 0);
       const pixels = g.getImageData(0, 0, canvas.width, canvas.height).data;
       let dark = 0;
       for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] < 384) dark++;
       done(dark / (canvas.width * canvas.height));
     }, () => done(-2));`,
    [`Pagina ${n}`],
  );
const statusBar = () =>
  evaluate(`const bar = document.querySelector("footer, [role=contentinfo], .status-bar");
            return bar ? bar.textContent.replace(/\\s+/g, " ").trim() : "";`);
const tabs = () =>
  evaluate(`return Array.from(document.querySelectorAll('[role="tab"]'), (t) => ({
              name: t.getAttribute("aria-label") || t.textContent.trim(),
              current: t.getAttribute("aria-selected") === "true" }));`);
const button = (label) => page.find(`button[aria-label="${label}"]`);
const key = (value) =>
  page.actions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value }, { type: "keyUp", value }] }]);
/** Ctrl with one key, as one chord. */
const ctrlKey = (value) =>
  page.actions([
    {
      type: "key",
      id: "keyboard",
      actions: [
        { type: "keyDown", value: "\uE009" },
        { type: "keyDown", value },
        { type: "keyUp", value },
        { type: "keyUp", value: "\uE009" },
      ],
    },
  ]);

async function waitForStatus(text) {
  await waitFor(`the status bar to read "${text}"`, async () => (await statusBar()).includes(text), 10000).catch(
    async (error) => {
      throw new Error(`${error.message}; it reads "${await statusBar()}"`);
    },
  );
}

/** No more renders arrive: the count stays the same for `quiet` ms. */
async function settledRenders(from, quiet = 500) {
  let count = renders(from).length;
  for (;;) {
    await sleep(quiet);
    const now = renders(from).length;
    if (now === count) return renders(from);
    count = now;
  }
}

// The first instance owns the application's bus name until it has ended.
const running = () =>
  execFileSync("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
    "org.freedesktop.DBus.NameHasOwner", "string:com.bremtal.quiva"], { encoding: "utf8" }).includes("boolean true");

// ---- the road -------------------------------------------------------------------------------

const driver = await startDriver();

try {
  let from = mark();
  page = await driver.newSession(binary, [alpha]);

  await test("a PDF on the command line opens once and shows its first page", async () => {
    await waitFor("the image of page 1", () => pageImageShown(1), 20000);
    await waitForStatus("Pagina 1 / 3");
    assert.equal(await evaluate(`return document.documentElement.classList.contains("dark");`), true, "dark by default");
    // Session restore is a setting, off by default: switched on here as the settings view does,
    // so that the restart below has tabs to restore.
    await evaluate(`localStorage.setItem("quiva-restore-session", "true");`);
    assert.equal(opens(from, realpathSync(alpha)), 1, "opened once, through the pending file");
    assert.deepEqual(renders(from)[0], { page: 0, scale: 1.5 });
    const ink = await pageInk(1);
    assert.ok(ink > 0.001, `the page image shows its text (dark share ${ink})`);
    await shot("first-page");
  });

  await test("the shell's image of page 1, drawn before the application, stood where the viewer draws the page", async () => {
    const seen = await evaluate(
      `const mark = performance.getEntriesByName("quiva-startup-preview")[0];
       const box = document.querySelector('#pdf-viewport-single img[alt="Pagina 1"]').getBoundingClientRect();
       return {
         preview: mark ? mark.detail : null,
         page: { left: box.left, top: box.top, width: box.width, height: box.height },
         gone: document.getElementById("startup-preview") === null,
         recorded: JSON.parse(localStorage.getItem("quiva-startup-preview-place") ?? "null"),
       };`,
    );
    // The place the page's boot takes in the default layout (startupPreview.ts).
    assert.deepEqual([seen.page.left, seen.page.top], [76, 168], "page 1 at the default layout's place");
    // Recorded for the next start (unless the first screen's time limit came before the image).
    if (seen.recorded) assert.deepEqual([seen.recorded.left, seen.recorded.top], [76, 168], "the recorded place");
    assert.ok(seen.gone, "the preview is gone once the first screen is up");
    // Drawn unless the shell's image came after the first screen (a machine far too busy).
    if (seen.preview) {
      for (const side of ["left", "top", "width", "height"])
        assert.ok(Math.abs(seen.preview[side] - seen.page[side]) < 1, `the preview's ${side} is the page's: ${JSON.stringify(seen)}`);
    } else {
      console.log("the start-up preview was not drawn in this run");
    }
  });

  await test("ArrowRight turns to page 2 and renders it at once", async () => {
    // The sidebar's thumbnails are asked for once the first page is on screen: let them finish,
    // so that only the key's own renders are counted.
    await settledRenders(mark(), 300);
    from = mark();
    await key("\uE014");
    await waitForStatus("Pagina 2 / 3");
    await waitFor("the image of page 2", () => pageImageShown(2));
    assert.deepEqual(await settledRenders(from, 300), [{ page: 1, scale: 1.5 }]);
  });

  await test("three quick zoom steps render the page once, at the last zoom", async () => {
    const zoomIn = await button("Aumenta zoom (Ctrl++)");
    const origin = Object.values(zoomIn)[0];
    const click = [
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    await evaluate(
      `window.__zoomClicks = [];
       document.addEventListener("click", (e) => {
         if (e.target.closest('button[aria-label="Aumenta zoom (Ctrl++)"]')) window.__zoomClicks.push(performance.now());
       }, true);`,
    );
    from = mark();
    await page.actions([
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", duration: 0, origin: { "element-6066-11e4-a52e-4f735466cecf": origin }, x: 0, y: 0 },
          ...click,
          ...click,
          ...click,
        ],
      },
    ]);
    await waitForStatus("175%");
    await waitFor("a render after the zoom", () => renders(from).length > 0, 5000);
    const after = await settledRenders(from);
    const clicks = await evaluate(`return window.__zoomClicks;`);
    assert.equal(clicks.length, 3);
    const gap = Math.max(clicks[1] - clicks[0], clicks[2] - clicks[1]);
    console.log(`# zoom clicks ${Math.round(gap)} ms apart at most`);
    assert.deepEqual(after.at(-1), { page: 1, scale: 2.625 }, "the last render is at the last zoom");
    // A slow machine may space the clicks beyond the debounce; then each may render.
    if (gap < 140) assert.deepEqual(after, [{ page: 1, scale: 2.625 }], "one render for the burst");
    // 612 points wide at scale 2.625.
    await waitFor("the zoomed image", () =>
      evaluate(`const img = document.querySelector(':is(#pdf-viewport-single, #pdf-viewport-scroll) img[alt="Pagina 2"]');
                return !!img && img.complete && Math.abs(img.naturalWidth - 1606.5) < 1;`),
    );
    await shot("zoomed");
  });

  // The viewer's scroll container, its padding and the page box, as the user sees them.
  const viewerGeometry = () =>
    evaluate(`const el = document.querySelector("#pdf-viewport-scroll, #pdf-viewport-single");
              const inner = getComputedStyle(el.firstElementChild);
              const box = el.querySelector('[data-page-index="' + arguments[0] + '"] .pdf-page-chrome').getBoundingClientRect();
              const view = el.getBoundingClientRect();
              return { clientWidth: el.clientWidth, clientHeight: el.clientHeight, scrollWidth: el.scrollWidth,
                       padLeft: parseFloat(inner.paddingLeft), padRight: parseFloat(inner.paddingRight),
                       box: { left: box.left - view.left, top: box.top - view.top, width: box.width, height: box.height } };`,
      [1]);

  await test("fit width fills the viewer's inner width with the page, fit page shows all of it", async () => {
    await page.click(await button("Adatta alla larghezza"));
    await waitFor("a fitted zoom", async () => !(await statusBar()).includes("175%"));
    await sleep(300);
    let g = await viewerGeometry();
    const room = g.clientWidth - g.padLeft - g.padRight;
    console.log(`# fit width: page ${g.box.width.toFixed(1)} px in ${room} px`);
    assert.ok(g.box.width <= room + 0.5, `the page (${g.box.width}) fits the room (${room})`);
    assert.ok(room - g.box.width < 612 * 0.01 + 1, `at most a percent of the page is left (${room - g.box.width} px)`);
    assert.ok(g.scrollWidth <= g.clientWidth, "no sideways scrolling");
    await shot("fit-width");

    await page.click(await button("Adatta alla pagina"));
    await waitFor("the page fitted", async () => {
      g = await viewerGeometry();
      return g.box.top + g.box.height <= g.clientHeight && g.box.width <= g.clientWidth;
    });
    assert.ok(g.box.top >= 0 && g.box.left >= 0, JSON.stringify(g));
    const zoom = Number.parseInt(await evaluate(`return document.querySelector('button[aria-label="Livello di zoom"]').textContent;`), 10);
    assert.ok(zoom < 100 && zoom > 50, `the whole page at ${zoom}%`);
    await shot("fit-page");
  });

  await test("the continuous view shows every page, each with its image", async () => {
    from = mark();
    await page.click(await button("Scorrimento continuo"));
    await waitFor("the continuous view", () =>
      evaluate(`return document.querySelectorAll("#pdf-viewport-scroll [data-page-index]").length === 3;`),
    );
    for (const index of [0, 1, 2]) {
      // Slots render when they come near the viewport.
      await evaluate(
        `document.querySelector('#pdf-viewport-scroll [data-page-index="' + arguments[0] + '"]').scrollIntoView();`,
        [String(index)],
      );
      await waitFor(`the image of slot ${index}`, () =>
        evaluate(
          `const img = document.querySelector('#pdf-viewport-scroll [data-page-index="' + arguments[0] + '"] img');
           return !!img && img.complete && img.naturalWidth > 0;`,
          [String(index)],
        ),
      );
    }
    // Page 3 was never shown before; pages 1 and 2 may come from the viewer's image cache when
    // they were rendered at this zoom already.
    const rendered = new Set(renders(from).map((r) => r.page));
    assert.ok(rendered.has(2), `page 3 rendered: ${[...rendered]}`);
    assert.ok([...rendered].every((p) => p >= 0 && p <= 2), `only the document's pages: ${[...rendered]}`);
    // Back to 100 % for the picture (Ctrl+0), so that more than one page is in view.
    await ctrlKey("0");
    await waitForStatus("100%");
    // Every page box has its number centred under it, 8 px below.
    const placement = await evaluate(
      `return Array.from(document.querySelectorAll("#pdf-viewport-scroll [data-page-index]")).map((slot) => {
         const box = slot.querySelector(".pdf-page-chrome").getBoundingClientRect();
         const label = slot.querySelector(".pdf-page-label");
         const range = document.createRange();
         range.selectNodeContents(label);
         const text = range.getBoundingClientRect();
         return { centre: (text.left + text.right) / 2 - (box.left + box.right) / 2, gap: label.getBoundingClientRect().top - box.bottom };
       });`,
    );
    assert.equal(placement.length, 3);
    placement.forEach(({ centre, gap }, i) => {
      assert.ok(Math.abs(centre) <= 1, `page ${i + 1}'s number centred under its box: ${centre} px off`);
      assert.ok(Math.abs(gap - 8) < 0.5, `page ${i + 1}'s number 8 px under its box: ${gap}`);
    });
    await evaluate(`document.getElementById("pdf-viewport-scroll").scrollTo(0, 0);`);
    await sleep(400);
    await shot("continuous");
  });

  await test("End in the continuous view shows the last page down to its bottom", async () => {
    await key("\uE010");
    await waitForStatus("Pagina 3 / 3");
    const bottomShown = () =>
      evaluate(`const el = document.getElementById("pdf-viewport-scroll");
                const box = el.querySelector('[data-page-index="2"] .pdf-page-chrome').getBoundingClientRect();
                return box.bottom <= el.getBoundingClientRect().bottom + 1;`);
    await waitFor("the bottom of the last page", bottomShown, 5000);
    await sleep(800);
    assert.equal(await bottomShown(), true, "still there once the scroll has settled");
    await waitForStatus("Pagina 3 / 3");
    await shot("end");
    await key("\uE011");
    await waitForStatus("Pagina 1 / 3");
  });

  await test("a second start with another PDF adds its tab and makes it current", async () => {
    from = mark();
    await secondStart(binary, ["beta.pdf"], docs);
    await waitFor("two tabs", async () => {
      const t = await tabs();
      return t.length === 2 && t[1].name === "beta.pdf" && t[1].current;
    });
    assert.deepEqual(await tabs(), [
      { name: "alpha.pdf", current: false },
      { name: "beta.pdf", current: true },
    ]);
    assert.equal(opens(from, realpathSync(beta)), 1);
    await waitFor("a page of beta.pdf", () => pageImageShown(1));
    assert.ok((await pageInk(1)) > 0.001, "beta.pdf's first page shows its text");
    const title = await page.inPage(
      `const done = arguments[arguments.length - 1];
       window.__QUIVA__.invoke("plugin:window|title").then(done, (e) => done({ e }));`,
    );
    assert.equal(title, "beta.pdf — Quiva", "the window's title names the document");
    await shot("two-tabs");
  });

  await test("a restart restores both tabs and reads them again", async () => {
    await page.end();
    page = null;
    await waitFor("the first instance to end", () => !running(), 10000);
    from = mark();
    page = await driver.newSession(binary, []);
    await waitFor("the restored tabs", async () => (await tabs()).length === 2, 15000);
    assert.deepEqual(await tabs(), [
      { name: "alpha.pdf", current: false },
      { name: "beta.pdf", current: true },
    ]);
    assert.equal(opens(from, realpathSync(alpha)), 1, "alpha.pdf read again");
    assert.equal(opens(from, realpathSync(beta)), 1, "beta.pdf read again");
    await waitFor("a page of the current tab", () => pageImageShown(1), 15000);
    assert.ok((await pageInk(1)) > 0.001, "the restored tab's page shows its text");
    await shot("restored");
  });

  await test("a file dropped on the window opens one tab, once", async () => {
    from = mark();
    const uriList = ["# from a file manager", pathToFileURL(realpathSync(dropped)).href, "https://example.com/x.pdf", ""].join("\r\n");
    const taken = await page.inPage(
      `const done = arguments[arguments.length - 1];
       window.__QUIVA__.invoke("quiva_test_drop_uri_list", { uriList: arguments[0] }).then(done, (e) => done({ e }));`,
      [uriList],
    );
    assert.equal(taken, true, "a drop of local files is the shell's");
    await waitFor("the dropped file's tab", async () => (await tabs()).some((t) => t.name === "dropped file è.pdf" && t.current));
    await sleep(500);
    assert.equal((await tabs()).length, 3);
    assert.equal(opens(from, realpathSync(dropped)), 1, "opened once");
  });

  // A real drag from another program's window, where the X server can synthesise one.
  const dragSource = process.env.QUIVA_E2E_DRAG;
  const drag = async (uriList) => {
    const [x, y] = await evaluate(
      `return [Math.round(window.screenX + window.innerWidth / 2), Math.round(window.screenY + window.innerHeight / 2)];`,
    );
    return runProgram(dragSource, [uriList, String(x), String(y)], { what: "the drag" });
  };
  // Counts the drops that reach the page's DOM and the shell's file-drop events, from now on.
  const watchDrops = () =>
    page.inPage(
      `const done = arguments[arguments.length - 1];
       if (window.__drops) {
         window.__drops = { dom: 0, shell: [] };
         return done(true);
       }
       window.__drops = { dom: 0, shell: [] };
       window.addEventListener("drop", () => window.__drops.dom++, true);
       window.__QUIVA__.listen("file-drop", (e) => window.__drops.shell.push(e.payload)).then(() => done(true));`,
    );
  const drops = () => evaluate(`return window.__drops;`);

  if (dragSource && existsSync(dragSource)) {
    await test("a file dragged from another program opens once, and the page's DOM sees no drop", async () => {
      await watchDrops();
      from = mark();
      assert.equal(await drag(pathToFileURL(realpathSync(dragged)).href + "\r\n"), 0, "the window took the drop");
      await waitFor("the dragged file's tab", async () => (await tabs()).some((t) => t.name === "dragged.pdf" && t.current));
      await sleep(500);
      assert.deepEqual(await drops(), { dom: 0, shell: [{ paths: [realpathSync(dragged)] }] });
      assert.equal(opens(from, realpathSync(dragged)), 1, "opened once");
      assert.equal((await tabs()).length, 4);
    });

    await test("a dragged link stays the web view's: the page's DOM gets it and nothing opens", async () => {
      await watchDrops();
      from = mark();
      await drag("https://example.com/remote.pdf\r\n");
      await waitFor("the DOM drop", async () => (await drops()).dom === 1, 5000);
      await sleep(300);
      assert.deepEqual((await drops()).shell, []);
      assert.equal(since(from, "open_pdf").length, 0);
      assert.equal((await tabs()).length, 4);
      assert.match(await evaluate(`return location.href;`), /^quiva-app:\/\/localhost\//, "no navigation");
    });
  } else {
    console.log("# skipped: real drags (no drag source program built)");
  }

  // A locked file and a file that is no PDF at all: a tab that says why, no recent entry.
  const locked = join(docs, "locked.pdf");
  const damaged = join(docs, "damaged.pdf");
  execFileSync("qpdf", ["--encrypt", "segreta", "owner", "256", "--", fileURLToPath(sample), locked]);
  writeFileSync(damaged, "this is no PDF\n");
  const mainText = () => evaluate(`return document.querySelector("main").textContent.replace(/\\s+/g, " ").trim();`);
  const recentPaths = () =>
    evaluate(`return JSON.parse(localStorage.getItem("quiva-app-state")).state.recentFiles.map((r) => r.path);`);

  await test("a locked or damaged file opens a tab that says why and stays out of the recent files", async () => {
    for (const [file, text] of [
      [locked, "Questo PDF richiede una password per essere aperto."],
      [damaged, "Non è stato possibile elaborare il PDF."],
    ]) {
      from = mark();
      await secondStart(binary, [file], docs);
      const name = file.split("/").pop();
      await waitFor(`the tab of ${name}`, async () => (await tabs()).some((t) => t.name === name && t.current));
      await waitFor(`the reason for ${name}`, async () => (await mainText()).includes(text));
      assert.equal(since(from, "render_page").length, 0, "nothing to render");
      assert.ok(!(await recentPaths()).includes(realpathSync(file)), "not among the recent files");
      await shot(name === "locked.pdf" ? "locked" : "damaged");
    }
  });

  await test("Copia testo pagina puts the page's text on the system clipboard", async () => {
    const alphaTab = await page.find('[role="tab"][aria-label="alpha.pdf"]');
    await page.click(alphaTab);
    await waitFor("alpha.pdf's first page", () => pageImageShown(1), 10000);
    const expected = await page.inPage(
      `const done = arguments[arguments.length - 1];
       window.__QUIVA__.invoke("extract_page_text", { path: arguments[0], pageIndex: 0 }).then(done, (e) => done({ e }));`,
      [realpathSync(alpha)],
    );
    assert.equal(typeof expected, "string");
    assert.ok(expected.trim().length > 0, "the sample's first page has text");
    const image = await page.find(':is(#pdf-viewport-single, #pdf-viewport-scroll) img[alt="Pagina 1"]');
    await page.actions([
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", duration: 0, origin: { "element-6066-11e4-a52e-4f735466cecf": Object.values(image)[0] }, x: 0, y: 0 },
          { type: "pointerDown", button: 2 },
          { type: "pointerUp", button: 2 },
        ],
      },
    ]);
    // The page menu's copy entry (the menu bar's own entries are menu items too).
    const entry = await waitFor("the page menu", async () => {
      const found = await evaluate(
        `const item = [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find((e) => e.textContent === "Copia testo pagina");
         if (item) item.setAttribute("data-e2e-copy", "");
         return !!item;`,
      );
      return found ? page.find("[data-e2e-copy]") : null;
    });
    await shot("page-menu");
    await page.click(entry);
    const read = () => {
      try {
        return execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8", timeout: 5000 });
      } catch {
        return null;
      }
    };
    await waitFor("the page text on the clipboard", () => read() === expected, 5000);
    assert.equal(await evaluate(`return document.querySelector('[role="status"]')?.textContent ?? null;`), null, "no error notice");
  });

  await test("the shortcuts dialog opens inside the window and Escape closes only it", async () => {
    const tabsBefore = (await tabs()).length;
    await evaluate(
      `window.__dialogRects = [];
       const sample = () => {
         const d = document.querySelector('[role="dialog"]');
         if (d) {
           const r = d.getBoundingClientRect();
           window.__dialogRects.push([r.left, r.top, r.right, r.bottom]);
         }
         if (window.__dialogRects.length < 40) requestAnimationFrame(sample);
       };
       requestAnimationFrame(sample);`,
    );
    await key("\uE031");
    await waitFor("the sampled dialog", async () => (await evaluate(`return window.__dialogRects.length;`)) >= 20, 5000);
    const rects = await evaluate(`return window.__dialogRects;`);
    const [width, height] = await evaluate(`return [window.innerWidth, window.innerHeight];`);
    for (const [left, top, right, bottom] of rects) {
      assert.ok(left >= 0 && top >= 0 && right <= width && bottom <= height, `inside the window: ${[left, top, right, bottom]}`);
    }
    await shot("shortcuts");
    await key("\uE00C");
    await waitFor("the dialog closed", async () => !(await evaluate(`return !!document.querySelector('[role="dialog"]');`)));
    assert.equal((await tabs()).length, tabsBefore, "the document stays open");
  });

  await test("Ctrl+O asks for a file in the page's language", async () => {
    from = mark();
    writeFileSync(process.env.QUIVA_TEST_DIALOG_QUEUE, "null\n");
    await ctrlKey("o");
    const asked = await waitFor("the file dialog", async () => since(from, "plugin:dialog|open")[0]);
    assert.deepEqual(
      { title: asked.args.options.title, accept: asked.args.options.acceptLabel, cancel: asked.args.options.cancelLabel },
      { title: "Apri file", accept: "Apri", cancel: "Annulla" },
    );
  });

  await test("many tabs share the strip evenly: a short name stays whole", async () => {
    const short = join(docs, "n.pdf");
    copyFileSync(sample, short);
    const long = [1, 2, 3, 4, 5, 6].map((i) => join(docs, `relazione-annuale-${i}-definitiva.pdf`));
    for (const file of [short, ...long]) {
      copyFileSync(sample, file);
      const name = file.split("/").pop();
      await secondStart(binary, [file], docs);
      await waitFor(`the tab of ${name}`, async () => (await tabs()).some((t) => t.name === name));
    }
    await sleep(300);
    const names = await evaluate(
      `return Array.from(document.querySelectorAll('[role="tab"]'), (t) => {
         const span = t.querySelector("span.truncate");
         return { name: t.getAttribute("aria-label"), cut: span.scrollWidth > span.clientWidth, width: t.getBoundingClientRect().width };
       });`,
    );
    console.log(`# tabs: ${names.map((n) => `${n.name} ${Math.round(n.width)}${n.cut ? " cut" : ""}`).join(", ")}`);
    assert.equal(names.find((n) => n.name === "n.pdf").cut, false, "n.pdf is shown whole");
    const cut = names.filter((n) => n.cut).map((n) => n.width);
    assert.ok(cut.length > 0, "the long names are cut");
    assert.ok(Math.max(...cut) - Math.min(...cut) < 1.5, `the cut tabs are equally wide: ${cut}`);
    const currentInSight = await evaluate(
      `const strip = document.querySelector('[role="tablist"]').getBoundingClientRect();
       const tab = document.querySelector('[role="tab"][aria-selected="true"]').getBoundingClientRect();
       return tab.left >= strip.left - 1 && tab.right <= strip.right + 1;`,
    );
    assert.equal(currentInSight, true, "the current tab is in sight");
    await shot("many-tabs");
  });

  await test("closing every tab leaves the empty main area with its open button", async () => {
    // The first with Escape, as the button says; the others with the button.
    await key("\uE00C");
    await waitFor("Escape closing a tab", async () => (await tabs()).every((t) => t.name !== "relazione-annuale-6-definitiva.pdf"));
    for (let open = (await tabs()).length; open > 0; open--) {
      await page.click(await button("Chiudi file (Esc)"));
      await waitFor("one tab fewer", async () => (await tabs()).length === open - 1);
    }
    await waitFor("the open button", async () =>
      evaluate(`return [...document.querySelectorAll("main button")].some((b) => b.textContent.trim() === "Apri file");`),
    );
    assert.equal(await statusBar(), "", "no status bar without a document");
    await sleep(300);
    await shot("empty");
  });
} finally {
  if (page) await page.end();
}
finish();
