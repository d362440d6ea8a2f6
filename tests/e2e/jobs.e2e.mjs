// Compare and batch processing in the real window: the compare dialog on two three-page files
// that differ on one page, and a batch rotation of three files whose progress counts up before
// the success note; the outputs are checked with poppler's own tools.
import { mkdirSync, realpathSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import assert from "node:assert/strict";
import { finish, startDriver, test, waitFor } from "./webdriver.mjs";
import { writeTextPdf } from "./pdf-fixture.mjs";
import { answerDialogs, pageHelpers } from "./page.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const docs = join(process.env.E2E_WORK, "docs");
mkdirSync(docs, { recursive: true });
const numbered = (count) => Array.from({ length: count }, (_, i) => [`Pagina ${i + 1}`]);
writeTextPdf(join(docs, "originale.pdf"), { pages: numbered(3) });
writeTextPdf(join(docs, "modificato.pdf"), { pages: [["Pagina 1"], ["Pagina 2", "Una riga aggiunta in fondo"], ["Pagina 3"]] });
const original = realpathSync(join(docs, "originale.pdf"));
const modified = realpathSync(join(docs, "modificato.pdf"));
// Long enough that each file takes a visible moment, as a real document does.
const BATCH_PAGES = 1500;
const inputs = ["uno", "due", "tre"].map((name) => {
  const path = join(docs, `${name}.pdf`);
  writeTextPdf(path, { pages: numbered(BATCH_PAGES) });
  return realpathSync(path);
});
mkdirSync(join(docs, "ruotati"), { recursive: true });
const rotatedDir = realpathSync(join(docs, "ruotati"));

/** The /Rotate of every page, as pdfinfo prints it ("Page    1 rot:  90"). */
const rotations = (path) =>
  [...spawnSync("pdfinfo", ["-f", "1", "-l", "1000", path], { encoding: "utf8" }).stdout.matchAll(/^Page\s+\d+ rot:\s+(\d+)/gm)].map(
    (m) => Number(m[1]),
  );

let page;
const { evaluate, shot, clickNamed, dialog, waitForText: waitInDialog, fromToolsMenu, closeDialog, pageShown } = pageHelpers(
  () => page,
  { artefacts, prefix: "jobs", skipDisabled: true },
);
const waitForText = (text, ms = 30000) => waitInDialog(text, ms);

const driver = await startDriver();
try {
  page = await driver.newSession(binary, [original]);
  await waitFor("the first page", pageShown, 20000);

  await test("compare finds the one page that differs of three", async () => {
    await fromToolsMenu("Confronta PDF");
    await waitForText("originale.pdf");
    answerDialogs(modified);
    await clickNamed('[role="dialog"] button', "Scegli il file B");
    await waitForText("modificato.pdf");
    await clickNamed('[role="dialog"] button', "Confronta");
    await waitForText("1 differenza trovata su 3 pagine", 60000);
    assert.match(await dialog(), /Pagina 1 \/ 3/);
    const decoded = await evaluate(
      `return [...document.querySelectorAll('[role="dialog"] img')].map((i) => i.complete && i.naturalWidth > 0);`,
    );
    assert.deepEqual(decoded, [true, true, true]);
    await clickNamed('[role="dialog"] button', "Differenza successiva");
    await waitForText("Pagina 2 / 3");
    assert.doesNotMatch(await dialog(), /\b0\.0% diverso/);
    await shot("compare");
    await closeDialog();
  });

  await test("batch rotation of three files counts 1 / 3 on its way to success", async () => {
    await fromToolsMenu("Elaborazione batch");
    answerDialogs(inputs);
    await clickNamed('[role="dialog"] button', "Aggiungi file");
    await waitForText("tre.pdf");
    answerDialogs(rotatedDir);
    await clickNamed('[role="dialog"] button', "Sfoglia");
    await waitFor("the chosen folder", () =>
      evaluate(`return [...document.querySelectorAll('[role="dialog"] input[readonly]')].some((i) => i.value === arguments[0]);`, [rotatedDir]),
    );
    await clickNamed('[role="dialog"] button', "Ruota");
    // Every text the dialog shows while it runs, as each render commits it.
    await evaluate(
      `window.__batchTexts = [];
       const d = document.querySelector('[role="dialog"]');
       window.__batchObserver = new MutationObserver(() => window.__batchTexts.push(d.innerText));
       window.__batchObserver.observe(d, { subtree: true, childList: true, characterData: true });`,
    );
    await clickNamed('[role="dialog"] button', "Avvia");
    await waitForText("Elaborazione completata: 3 file elaborati con successo.", 60000);
    const texts = await evaluate(`window.__batchObserver.disconnect(); return window.__batchTexts;`);
    const counts = [...new Set(texts.flatMap((t) => [...t.matchAll(/(\d) \/ 3 file elaborati/g)].map((m) => m[1])))];
    assert.ok(counts.includes("1"), `the progress read 1 / 3 on the way: ${JSON.stringify(counts)}`);
    assert.ok(
      texts.findIndex((t) => t.includes("1 / 3 file elaborati")) < texts.findIndex((t) => t.includes("Elaborazione completata")),
      "1 / 3 before success",
    );
    for (const name of ["uno", "due", "tre"]) {
      const rotated = spawnSync("ls", [rotatedDir], { encoding: "utf8" }).stdout.split("\n").find((f) => f.startsWith(name));
      assert.ok(rotated, `an output for ${name}`);
      const turned = rotations(join(rotatedDir, rotated));
      assert.ok(turned.length >= 1000 && turned.every((r) => r === 90), `${rotated}: every page at 90`);
    }
    await shot("batch");
    await closeDialog();
  });
} finally {
  if (page) await page.end();
}
finish();
