// Shared documents in the real window against the loopback fake of the maker's service: a start
// with a quiva://share/ link looks the share up, downloads its PDF into the private "shares"
// folder of the data folder and opens it in a tab; a second start hands another link to the
// running window, which adds its tab; a share the service does not know shows the shared-link
// notice and opens nothing. The keyring is gnome-keyring on this run's bus: empty at first, so
// the first lookup goes without a token; then it holds an access token, which the lookup carries.
import { spawnSync } from "node:child_process";
import { readFileSync, realpathSync, statSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { startFakeService, startKeyring } from "./services.mjs";
import { pageHelpers } from "./page.mjs";
import { finish, secondStart, sleep, startDriver, test, waitFor } from "./webdriver.mjs";
import { writeTextPdf } from "./pdf-fixture.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const work = process.env.E2E_WORK;

startKeyring();

// The fake service on a free loopback port, stopped by closing its input.
const fake = await startFakeService();
const origin = fake.origin;
const fakeLog = () => fake.log();

// Two shared PDFs, served as the fake's Latin-1 text, and the shares that point at them.
const served = {};
for (const [name, lines] of [
  ["plan.pdf", [["Piano condiviso", "Pagina uno"]]],
  ["minutes.pdf", [["Verbale"], ["Seconda pagina"]]],
]) {
  const file = join(work, name);
  writeTextPdf(file, { pages: lines });
  served[name] = readFileSync(file);
}
await fetch(`${origin}/test/set`, {
  method: "POST",
  body: JSON.stringify({
    files: Object.fromEntries(Object.entries(served).map(([n, b]) => [n, b.toString("latin1")])),
    shares: {
      tok: [200, { data: { downloadUrl: "{origin}/files/plan.pdf", title: "Piano: Q3", documentId: "doc-7" } }],
      t2: [200, { data: { downloadUrl: "{origin}/files/minutes.pdf", title: "Verbale.pdf", documentId: 12 } }],
    },
  }),
});

let page;
const { evaluate, shot } = pageHelpers(() => page, { artefacts, prefix: "sharing" });
const tabs = () =>
  evaluate(`return Array.from(document.querySelectorAll('[role="tab"]'), (t) => ({
              name: t.getAttribute("aria-label") || t.textContent.trim(),
              current: t.getAttribute("aria-selected") === "true" }));`);
const pageImageShown = (n) =>
  evaluate(
    `const img = document.querySelector('img[alt="' + arguments[0] + '"]');
     return !!img && img.complete && img.naturalWidth > 0;`,
    [`Pagina ${n}`],
  );
/** The shared-link notice as {title, text}, or null while none is shown. */
const shareNotice = () =>
  evaluate(`const title = [...document.querySelectorAll("p")].find((p) => p.innerText.trim() === "Link condiviso non disponibile");
            if (!title) return null;
            return { title: title.innerText.trim(), text: title.nextElementSibling.innerText.trim() };`);
const currentFile = () => evaluate(`return window.__quiva.app.getState().currentFile;`);
const lookups = async () =>
  (await fakeLog()).filter((e) => e.path.startsWith("/api/v1/shares/token/") || e.path.startsWith("/files/"));

/** The saved copy: under the data folder's "shares", readable by the user alone, the served bytes. */
function assertSavedCopy(path, name, bytes) {
  const folder = realpathSync(join(process.env.XDG_DATA_HOME));
  assert.ok(path.startsWith(`${folder}/`), `${path} lies in the data folder`);
  assert.ok(path.endsWith(`/shares/${name}`), path);
  assert.equal(statSync(path).mode & 0o777, 0o600);
  assert.equal(statSync(join(path, "..")).mode & 0o777, 0o700);
  assert.deepEqual(readFileSync(path), bytes);
}

const driver = await startDriver();
try {
  await test("a start with a share link downloads the PDF and opens it in a tab", async () => {
    page = await driver.newSession(binary, ["quiva://share/tok"]);
    await waitFor("the shared document's tab", async () => (await tabs()).length === 1, 30000);
    assert.deepEqual(await tabs(), [{ name: "doc-7-Piano_ Q3.pdf", current: true }]);
    await waitFor("the image of page 1", () => pageImageShown(1), 20000);
    assertSavedCopy(await currentFile(), "doc-7-Piano_ Q3.pdf", served["plan.pdf"]);
    assert.deepEqual(
      (await lookups()).map((e) => [e.path, e.authorization ?? null]),
      [
        ["/api/v1/shares/token/tok", null],
        ["/files/plan.pdf", null],
      ],
    );
    assert.equal(await shareNotice(), null);
    await shot("opened");
  });

  await test("a second start hands its share link to the running window, which adds the tab", async () => {
    const stored = spawnSync(
      "secret-tool",
      ["store", "--label=access", "service", "quiva-desktop-auth", "username", "access_token"],
      { input: "acc-share", encoding: "utf8" },
    );
    assert.equal(stored.status, 0, stored.stderr);
    const before = (await lookups()).length;
    assert.equal(await secondStart(binary, ["quiva://share/t2"], work), 0);
    await waitFor("the second tab", async () => (await tabs()).length === 2, 20000);
    assert.deepEqual(await tabs(), [
      { name: "doc-7-Piano_ Q3.pdf", current: false },
      { name: "12-Verbale.pdf", current: true },
    ]);
    await waitFor("the image of page 2", () => pageImageShown(2), 20000);
    assertSavedCopy(await currentFile(), "12-Verbale.pdf", served["minutes.pdf"]);
    assert.deepEqual(
      (await lookups()).slice(before).map((e) => [e.path, e.authorization ?? null]),
      [
        ["/api/v1/shares/token/t2", "Bearer acc-share"],
        ["/files/minutes.pdf", null],
      ],
    );
  });

  await test("a share the service does not know shows the notice and opens nothing", async () => {
    const file = await currentFile();
    assert.equal(await secondStart(binary, ["quiva://share/gone"], work), 0);
    const notice = await waitFor("the shared-link notice", shareNotice, 20000);
    assert.deepEqual(notice, { title: "Link condiviso non disponibile", text: "HTTP 404" });
    assert.equal((await tabs()).length, 2);
    assert.equal(await currentFile(), file);
    assert.ok((await lookups()).some((e) => e.path === "/api/v1/shares/token/gone"));
    await shot("not-found");
    assert.equal(
      await evaluate(`const title = [...document.querySelectorAll("p")].find((p) => p.innerText.trim() === "Link condiviso non disponibile");
                      const b = title.parentElement.querySelector("button");
                      b.click(); return b.innerText.trim();`),
      "Chiudi",
    );
    await waitFor("the notice to go", async () => (await shareNotice()) === null, 5000);
    await sleep(100);
  });
} finally {
  if (page) await page.end();
  fake.process.stdin.end();
}
finish();
