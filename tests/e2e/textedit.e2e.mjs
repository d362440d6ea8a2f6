// Text-edit mode in the real window: the toolbar button outlines the page's text blocks, a
// double click opens the editor on one, typing and Ctrl+Enter rewrite the file (the new words
// are in the page text, the rest of the page stays), and a blur while the window has lost the
// focus rewrites nothing.
import { mkdirSync, readFileSync, realpathSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { dirname, join } from "node:path";
import assert from "node:assert/strict";
import { pageHelpers } from "./page.mjs";
import { finish, sleep, startDriver, test, waitFor } from "./webdriver.mjs";
import { writeTextPdf } from "./pdf-fixture.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const invoke = (cmd, args) =>
  JSON.parse(execFileSync(join(dirname(binary), "quiva-invoke"), [cmd, JSON.stringify(args)], { encoding: "utf8" }));
const docs = join(process.env.E2E_WORK, "docs");
mkdirSync(docs, { recursive: true });
const fixture = join(docs, "edit.pdf");
// Lines far apart, so that each is a block of its own.
writeTextPdf(fixture, { pages: [["Hello world of text", "", "", "", "", "Second line stays."]] });
const path = realpathSync(fixture);

let page;
const { evaluate, shot } = pageHelpers(() => page, { artefacts, prefix: "textedit" });
const CTRL = "\uE009";
const ENTER = "\uE007";
const type = (text) =>
  page.actions([
    { type: "key", id: "keyboard", actions: [...text].flatMap((c) => [{ type: "keyDown", value: c }, { type: "keyUp", value: c }]) },
  ]);
const blocks = () => evaluate(`return [...document.querySelectorAll(".text-edit-block")].map((b) => b.title);`);
const editorOpen = () => evaluate(`return !!document.querySelector(".text-edit-editor textarea");`);

async function doubleClickBlock(start) {
  const ref = await page.find(`.text-edit-block[title^="${start}"]`);
  const origin = { "element-6066-11e4-a52e-4f735466cecf": Object.values(ref)[0] };
  await page.actions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", duration: 0, origin, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
  await waitFor("the editor", editorOpen, 5000);
}

const driver = await startDriver();
try {
  page = await driver.newSession(binary, [fixture]);
  await waitFor("the first page", () => evaluate(`return !!document.querySelector("#pdf-viewport-single img");`), 20000);

  await test("the toolbar button outlines the page's text blocks and then offers to leave", async () => {
    await page.click(await page.find('button[aria-label="Modifica testo nel PDF"]'));
    await waitFor("the blocks", async () => (await blocks()).length >= 1, 10000);
    const pressed = await evaluate(
      `return document.querySelector('button[aria-label="Esci da modifica testo"]')?.getAttribute("aria-pressed");`,
    );
    assert.equal(pressed, "true", "the button now leaves text editing");
    const titles = await blocks();
    assert.ok(titles.some((t) => t.startsWith("Hello world of text")), JSON.stringify(titles));
    await shot("blocks");
  });

  await test("a double click, typing and Ctrl+Enter rewrite the file with the new words", async () => {
    const before = readFileSync(path);
    await doubleClickBlock("Hello");
    // The editor starts with the block's text selected: typing replaces it.
    await type("Goodbye moon");
    await shot("editing");
    await page.actions([
      {
        type: "key",
        id: "keyboard",
        actions: [
          { type: "keyDown", value: CTRL },
          { type: "keyDown", value: ENTER },
          { type: "keyUp", value: ENTER },
          { type: "keyUp", value: CTRL },
        ],
      },
    ]);
    await waitFor("the file to change", () => !readFileSync(path).equals(before), 10000);
    const text = invoke("extract_page_text", { path, pageIndex: 0 });
    assert.match(text, /Goodbye moon/);
    assert.doesNotMatch(text, /Hello world/);
    assert.match(text, /Second line stays\./);
    await waitFor("the new block", async () => (await blocks()).some((t) => t.startsWith("Goodbye moon")), 10000);
    await waitFor(
      "the page drawn again",
      () => evaluate(`const img = document.querySelector("#pdf-viewport-single img"); return !!img && img.complete && img.naturalWidth > 0;`),
      10000,
    );
    await sleep(500);
    await shot("edited");
  });

  await test("a blur while the window lacks the focus rewrites nothing", async () => {
    await doubleClickBlock("Second");
    await type("Changed while away");
    const before = readFileSync(path);
    // The window loses the focus to another window: the editor loses its focus with it.
    await evaluate(`document.hasFocus = () => false; document.activeElement.blur();`);
    await sleep(1500);
    assert.ok(readFileSync(path).equals(before), "the file was rewritten");
    assert.ok(await editorOpen(), "the editor closed");
    assert.doesNotMatch(invoke("extract_page_text", { path, pageIndex: 0 }), /Changed while away/);
    await shot("blur-away");
  });
} finally {
  if (page) await page.end();
}
finish();
