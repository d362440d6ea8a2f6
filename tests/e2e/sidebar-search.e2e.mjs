// The page sidebar and the search bar in the real window: Ctrl+F and a query show as many hits
// and boxes as the native commands give, Enter steps to the next hit and page; the sidebar lists
// a thumbnail per page and the nested outline, rotates a page and deletes one after confirming.
import { copyFileSync, mkdirSync, realpathSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { dirname, join } from "node:path";
import assert from "node:assert/strict";
import { pageHelpers } from "./page.mjs";
import { finish, startDriver, test, waitFor } from "./webdriver.mjs";
import { writeTextPdf } from "./pdf-fixture.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const invoke = (cmd, args) =>
  JSON.parse(execFileSync(join(dirname(binary), "quiva-invoke"), [cmd, JSON.stringify(args)], { encoding: "utf8" }));
const docs = join(process.env.E2E_WORK, "docs");
mkdirSync(docs, { recursive: true });
const fixture = join(docs, "lorem.pdf");
writeTextPdf(fixture, {
  pages: [
    ["Lorem ipsum dolor sit amet,", "consectetur adipiscing elit, lorem."],
    ["Nothing to find on this page."],
    ["Lorem again, and lorem once more:", "LOREM in capitals."],
    ["The last page."],
  ],
  outline: [
    {
      title: "Capitolo 1",
      page: 0,
      children: [{ title: "Sezione 1.1", page: 1, children: [{ title: "Punto 1.1.a", page: 2, children: [{ title: "Nota", page: 3 }] }] }],
    },
    { title: "Appendice", page: null },
  ],
});
const path = realpathSync(fixture);
copyFileSync(fixture, join(docs, "lorem-copy.pdf"));

let page;
const { evaluate, shot } = pageHelpers(() => page, { artefacts, prefix: "sidebar-search" });
const keys = (values) =>
  page.actions([
    { type: "key", id: "keyboard", actions: values.flatMap((v) => (Array.isArray(v) ? v : [{ type: "keyDown", value: v }, { type: "keyUp", value: v }])) },
  ]);
const CTRL = "\uE009";
const ENTER = "\uE007";
const statusBar = () => evaluate(`return (document.querySelector(".status-bar")?.textContent ?? "").replace(/\\s+/g, " ");`);
const counter = () => evaluate(`return document.querySelector("[data-search-counter]")?.textContent.trim() ?? "";`);
const thumbs = () => evaluate(`return document.querySelectorAll('[data-sidebar-list="thumbnails"] [data-index]').length;`);
const thumbAspect = (index) =>
  evaluate(
    `const img = document.querySelector('[data-sidebar-list="thumbnails"] [data-index="' + arguments[0] + '"] img');
     return img && img.complete && img.naturalHeight > 0 ? img.naturalWidth / img.naturalHeight : 0;`,
    [String(index)],
  );
const menuOn = (index) =>
  evaluate(
    `const el = document.querySelector('[data-sidebar-list="thumbnails"] [data-index="' + arguments[0] + '"]');
     const r = el.getBoundingClientRect();
     el.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: r.left + 20, clientY: r.top + 20 }));`,
    [String(index)],
  );
const clickByText = (selector, text) =>
  evaluate(
    `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
     if (!el) return false;
     el.click();
     return true;`,
    [selector, text],
  );

const driver = await startDriver();
try {
  page = await driver.newSession(binary, [fixture]);
  await waitFor("the first page", () => evaluate(`return !!document.querySelector("#pdf-viewport-single img");`), 20000);

  await test("Ctrl+F and a query show 1 / N hits and the page's boxes as the native commands count them", async () => {
    const hits = invoke("search_pdf", { path, query: "lorem", mode: "contains" });
    const rects = invoke("get_search_rects", { path, pageIndex: 0, query: "lorem", mode: "contains" });
    assert.ok(hits.length >= 4 && rects.length === 2, `fixture: ${hits.length} hits, ${rects.length} boxes`);
    await keys([[{ type: "keyDown", value: CTRL }, { type: "keyDown", value: "f" }, { type: "keyUp", value: "f" }, { type: "keyUp", value: CTRL }]]);
    await waitFor("the focused search field", () => evaluate(`return document.activeElement?.getAttribute("aria-label") === "Cerca nel documento…";`), 3000);
    await keys([..."lorem"]);
    const typed = Date.now();
    await waitFor("the counter", async () => (await counter()) === `1 / ${hits.length}`, 5000);
    console.log(`# first hits on screen ${Date.now() - typed} ms after the last key`);
    await waitFor("the boxes of page 1", async () => (await evaluate(`return document.querySelectorAll(".search-hit").length;`)) === rects.length, 5000);
    assert.equal(await evaluate(`return document.querySelectorAll(".search-hit-selected").length;`), 1);
    assert.equal(await evaluate(`return document.querySelectorAll(".search-hit-list mark").length;`), hits.length);
    // The native snippet joins the page's lines with "\r\n"; the list shows a space there.
    assert.match(hits[0].snippet, /amet,\r\nconsectetur/);
    const row = await evaluate(
      `const li = document.querySelector(".search-hit-list li");
       return { text: li.innerText, mark: li.querySelector("mark").textContent };`,
    );
    assert.match(row.text, /amet, consectetur/);
    assert.equal(row.mark, "Lorem");
    await shot("search");
  });

  await test("Enter moves to the next hit, and to the next hit's page", async () => {
    await keys([ENTER]);
    assert.match(await counter(), /^2 \/ /);
    assert.match(await statusBar(), /Pagina 1 \/ 4/);
    await keys([ENTER]);
    await waitFor("page 3", async () => /Pagina 3 \/ 4/.test(await statusBar()), 5000);
    assert.match(await counter(), /^3 \/ /);
    await waitFor("the boxes of page 3", async () => (await evaluate(`return document.querySelectorAll(".search-hit").length;`)) === 3, 5000);
    await shot("search-page-3");
    await keys(["\uE00C"]);
    await waitFor("the bar to close", async () => !(await evaluate(`return !!document.querySelector('[role="search"]');`)), 3000);
  });

  await test("the sidebar lists one thumbnail per page, each with its image", async () => {
    assert.equal(await thumbs(), 4);
    for (const i of [0, 1, 2, 3]) await waitFor(`thumbnail ${i}`, async () => (await thumbAspect(i)) > 0, 10000);
    assert.ok(Math.abs((await thumbAspect(0)) - 612 / 792) < 0.01);
    await shot("thumbnails");
  });

  await test("the outline shows the nested bookmarks, the third level closed", async () => {
    await page.click(await page.find('button[aria-label="Segnalibri"]'));
    await waitFor("the outline", () => evaluate(`return !!document.querySelector('[role="tree"]');`), 5000);
    const tree = await evaluate(
      `const walk = (ul) => [...ul.children].map((li) => [li.getAttribute("aria-label"), li.getAttribute("aria-expanded"),
         li.querySelector(':scope > [role="group"]') ? walk(li.querySelector(':scope > [role="group"]')) : []]);
       return walk(document.querySelector('[role="tree"]'));`,
    );
    assert.deepEqual(tree, [
      ["Capitolo 1", "true", [["Sezione 1.1", "true", [["Punto 1.1.a", "false", []]]]]],
      ["Appendice", null, []],
    ]);
    await shot("outline");
    await page.click(await page.find('button[aria-label="Miniature"]'));
  });

  await test("rotating a page from its thumbnail turns it to landscape", async () => {
    await waitFor("thumbnail 1", async () => (await thumbAspect(1)) > 0, 10000);
    await menuOn(1);
    assert.ok(await clickByText('[role="menuitem"]', "Ruota a destra"));
    await waitFor("a landscape thumbnail", async () => (await thumbAspect(1)) > 1.2, 10000);
    assert.equal(await thumbs(), 4);
  });

  await test("a confirmed delete drops the page count", async () => {
    await menuOn(3);
    assert.ok(await clickByText('[role="menuitem"]', "Elimina pagina"));
    await waitFor("the confirmation", () => evaluate(`return !!document.querySelector('[role="alertdialog"]');`), 3000);
    await shot("delete-confirm");
    assert.ok(await clickByText('[role="alertdialog"] button', "Elimina"));
    await waitFor("three pages", async () => /\/ 3/.test(await statusBar()) && (await thumbs()) === 3, 10000);
    assert.equal(invoke("open_pdf", { path }).page_count, 3);
    await shot("after-delete");
  });
} finally {
  if (page) await page.end();
}
finish();
