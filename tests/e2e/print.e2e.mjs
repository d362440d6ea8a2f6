// The print dialog in the real window against a print server of the test's own: cupsd on a
// socket in the run's folder with two raw queues (Office_A, and Office_B the default) that keep
// every job's document in their spool folder. The dialog lists both, prints a page range in
// three copies to the queue chosen, and the job's document and copies are read back there.
import { mkdirSync, readFileSync, readdirSync, realpathSync, writeFileSync, existsSync } from "node:fs";
import { spawn, spawnSync } from "node:child_process";
import { userInfo } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { finish, sleep, startDriver, test, waitFor } from "./webdriver.mjs";
import { writeTextPdf } from "./pdf-fixture.mjs";
import { pageHelpers } from "./page.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const docs = join(process.env.E2E_WORK, "docs");
mkdirSync(docs, { recursive: true });
const pdf = join(realpathSync(docs), "cinque.pdf");
writeTextPdf(pdf, { pages: Array.from({ length: 5 }, (_, i) => [`Pagina ${i + 1}`]) });

// --- the print server ---------------------------------------------------------------------
const cups = join(process.env.E2E_WORK, "cups");
for (const sub of ["spool/tmp", "cache", "state", "log"]) mkdirSync(join(cups, sub), { recursive: true });
const socket = join(cups, "cups.sock");
writeFileSync(
  join(cups, "cupsd.conf"),
  `Listen ${socket}\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\nMaxJobs 0\n` +
    "PreserveJobHistory Yes\nPreserveJobFiles Yes\nDirtyCleanInterval 0\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n" +
    "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n",
);
let files =
  `ServerRoot ${cups}\nRequestRoot ${cups}/spool\nTempDir ${cups}/spool/tmp\nCacheDir ${cups}/cache\n` +
  `StateDir ${cups}/state\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nDocumentRoot /usr/share/cups/doc-root\n` +
  `AccessLog ${cups}/log/access_log\nErrorLog ${cups}/log/error_log\nPageLog ${cups}/log/page_log\n`;
if (process.getuid() !== 0) {
  // An unprivileged cupsd runs everything as the user who started it.
  const group = spawnSync("id", ["-gn"], { encoding: "utf8" }).stdout.trim();
  files += `User ${userInfo().username}\nGroup ${group}\n`;
}
writeFileSync(join(cups, "cups-files.conf"), files);
writeFileSync(
  join(cups, "printers.conf"),
  "<Printer Office_A>\nInfo First\nDeviceURI file:///dev/null\nState Idle\nAccepting Yes\nShared No\n</Printer>\n" +
    "<DefaultPrinter Office_B>\nInfo Second\nDeviceURI file:///dev/null\nState Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n",
);
const cupsd = spawn("/usr/sbin/cupsd", ["-f", "-c", join(cups, "cupsd.conf"), "-s", join(cups, "cups-files.conf")], {
  stdio: "inherit",
});
process.on("exit", () => cupsd.kill("SIGTERM"));
// The window, and lpstat here, talk to this server only.
process.env.CUPS_SERVER = socket;
delete process.env.PRINTER;
delete process.env.LPDEST;
const lpstat = (...args) => spawnSync("lpstat", args, { encoding: "utf8", env: { ...process.env, LC_ALL: "C" } });
await waitFor("the print server", async () => existsSync(socket) && lpstat("-e").status === 0, 60000);
const spool = join(cups, "spool");

/** The number of the last job the server took, from its spool folder's documents (d00001-001). */
const lastJob = () =>
  Math.max(0, ...readdirSync(spool).filter((f) => /^d\d{5}-001$/.test(f)).map((f) => Number(f.slice(1, 6))));
/** An integer attribute of a job, read from its control file (c00001, IPP encoded), or null. */
const jobInteger = (job, name) => {
  const file = join(spool, `c${String(job).padStart(5, "0")}`);
  if (!existsSync(file)) return null;
  const control = readFileSync(file);
  const key = Buffer.concat([Buffer.from([0x21, 0, name.length]), Buffer.from(name), Buffer.from([0, 4])]);
  const at = control.indexOf(key);
  return at < 0 ? null : control.readInt32BE(at + key.length);
};
/** The text of each page of a PDF, through pdftotext. */
const pageTexts = (path) =>
  spawnSync("pdftotext", ["-layout", path, "-"], { encoding: "utf8" })
    .stdout.split("\f")
    .map((t) => t.trim())
    .filter(Boolean);

// --- the window ---------------------------------------------------------------------------
let page;
const { evaluate, shot, dialog, waitForText: waitInDialog } = pageHelpers(() => page, { artefacts, prefix: "print" });
const keys = (values) =>
  page.actions([
    { type: "key", id: "keyboard", actions: values.flatMap((v) => (Array.isArray(v) ? v : [{ type: "keyDown", value: v }, { type: "keyUp", value: v }])) },
  ]);
const CTRL = "\uE009";
/** Clicks the dialog's button whose accessible name or text is `name`, once it is enabled. */
const clickButton = (name) =>
  waitFor(`the button "${name}"`, () =>
    evaluate(
      `const b = [...document.querySelectorAll('[role="dialog"] button')].find((e) =>
         (e.getAttribute("aria-label") || e.textContent.trim()) === arguments[0] && !e.disabled);
       if (!b) return false;
       b.click();
       return true;`,
      [name],
    ),
  );
const waitForText = (text, ms = 10000) => waitInDialog(text, ms);

const driver = await startDriver();
try {
  page = await driver.newSession(binary, [pdf]);
  await waitFor(
    "the first page",
    () => evaluate(`const img = document.querySelector('img[alt="Pagina 1"]'); return !!img && img.complete && img.naturalWidth > 0;`),
    20000,
  );

  await test("the print dialog lists the server's printers and prints a range in three copies", async () => {
    await keys([[{ type: "keyDown", value: CTRL }, { type: "keyDown", value: "p" }, { type: "keyUp", value: "p" }, { type: "keyUp", value: CTRL }]]);
    await waitForText("Tutte (5)");
    const options = await waitFor("the printer list", () =>
      evaluate(
        `const s = document.querySelector('[role="dialog"] select');
         return s ? { value: s.value, names: [...s.options].filter((o) => !o.disabled).map((o) => o.textContent) } : null;`,
      ),
    );
    assert.deepEqual(options.names, ["Office_A", "Office_B (predefinita)"]);
    assert.equal(options.value, "Office_B", "the default printer is preselected");

    // The other queue, as a person picks it in the drop-down.
    await evaluate(
      `const s = document.querySelector('[role="dialog"] select');
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(s, "Office_A");
       s.dispatchEvent(new Event("change", { bubbles: true }));`,
    );
    await evaluate(`document.querySelector('[role="dialog"] input[aria-label="Intervallo di pagine da stampare"]').focus();`);
    await keys([..."2-3, 5"]);
    await clickButton("+");
    await clickButton("+");
    await waitForText("3 pagine × 3 copie");
    assert.match(await dialog(), /9 fogli totali/);
    await shot("dialog");

    const before = lastJob();
    await clickButton("Stampa");
    await waitFor("the dialog to close after printing", async () => (await dialog()) === null, 20000);
    const job = await waitFor("the job in the queue's folder", () => (lastJob() > before ? lastJob() : null), 20000);
    // The server writes the job's control file once it has taken the job.
    const copies = await waitFor("the job's control file", () => jobInteger(job, "copies"), 20000);
    assert.equal(copies, 3, "the copies travel with the one job");
    const listed = lpstat("-W", "all", "-o", "Office_A").stdout;
    assert.match(listed, new RegExp(`^Office_A-${job}\\b`, "m"), `the job went to Office_A: ${listed}`);
    const copy = join(process.env.E2E_WORK, "printed.pdf");
    writeFileSync(copy, readFileSync(join(spool, `d${String(job).padStart(5, "0")}-001`)));
    assert.deepEqual(pageTexts(copy), ["Pagina 2", "Pagina 3", "Pagina 5"]);
  });

  await test("an invalid range prints nothing and says why", async () => {
    await keys([[{ type: "keyDown", value: CTRL }, { type: "keyDown", value: "p" }, { type: "keyUp", value: "p" }, { type: "keyUp", value: CTRL }]]);
    await waitFor("the printer list", () => evaluate(`return !!document.querySelector('[role="dialog"] select');`));
    const before = lastJob();
    await evaluate(`document.querySelector('[role="dialog"] input[aria-label="Intervallo di pagine da stampare"]').focus();`);
    await keys([..."3-1"]);
    await clickButton("Stampa");
    await waitForText("Intervallo pagine non valido. Usa es: 1-3, 5, 8-10");
    await sleep(500);
    assert.equal(lastJob(), before);
    await keys(["\uE00C"]);
    await waitFor("the dialog to close", async () => (await dialog()) === null, 5000);
  });
} finally {
  if (page) await page.end();
  cupsd.kill("SIGTERM");
}
finish();
