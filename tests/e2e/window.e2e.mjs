// End-to-end tests of the shell in the real window, with the bridge-check page.
import { copyFileSync, mkdirSync, realpathSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import assert from "node:assert/strict";
import { finish, secondStart as startAgain, startDriver, test, waitFor } from "./webdriver.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const work = process.env.E2E_WORK;
const docs = join(work, "docs");
mkdirSync(docs, { recursive: true });
const first = join(docs, "first.pdf");
const second = join(docs, "second.pdf");
copyFileSync(new URL("../../samples/sample.pdf", import.meta.url), first);
copyFileSync(new URL("../../samples/sample.pdf", import.meta.url), second);

let page;
const inPage = (...args) => page.inPage(...args);
const state = () =>
  inPage("const done = arguments[arguments.length - 1]; done(JSON.stringify(window.__bridgeCheck || null));").then(
    JSON.parse,
  );
const invoke = (name, args) =>
  inPage(
    `const done = arguments[arguments.length - 1];
     window.__QUIVA__.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
    [name, args ?? {}],
  );

const secondStart = (args) => startAgain(binary, args, docs);

const driver = await startDriver();

try {
  page = await driver.newSession(binary, ["--verbose", first, "quiva://share/abc"]);

  await test("the page comes up with the bridge", async () => {
    await waitFor("the page", async () => (await state())?.ready, 15000);
  });

  await test("window main has its title and size, and hardening holds", async () => {
    assert.deepEqual(await invoke("plugin:window|title"), { ok: true, value: "Quiva" });
    assert.deepEqual(await invoke("plugin:window|inner_size"), { ok: true, value: { width: 1280, height: 800 } });
    assert.deepEqual(await invoke("plugin:window|is_decorated"), { ok: true, value: false });
    const devtools = await invoke("plugin:webview|internal_toggle_devtools");
    assert.equal(devtools.error, "plugin:webview|internal_toggle_devtools not allowed by ACL");
    const opened = await inPage("const done = arguments[arguments.length - 1]; done(window.open('quiva-app://localhost/') === null);");
    assert.equal(opened, true, "no new windows");
  });

  await test("take_pending_file gives the canonical start-up path once, then null", async () => {
    const s = await state();
    assert.equal(s.pending, realpathSync(first));
    assert.deepEqual(await invoke("take_pending_file"), { ok: true, value: null });
  });

  await test("a command through the bridge answers", async () => {
    const s = await state();
    assert.equal(s.home, process.env.HOME);
    const unknown = await invoke("no_such_command");
    assert.equal(unknown.ok, false);
    assert.match(JSON.stringify(unknown.error), /not found/);
  });

  await test("a message nested too deeply is refused and the program goes on", async () => {
    // The options are built in the page: arrays `depth` levels deep, inside the arguments.
    const nested = (depth) =>
      inPage(
        `const done = arguments[arguments.length - 1];
         let options = [];
         for (let i = 1; i < arguments[0]; i++) options = [options];
         window.__QUIVA__.invoke("render_page", { path: "/nonexistent.pdf", pageIndex: 0, options }).then(
           (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
        [depth],
      );
    assert.deepEqual(await nested(1000), {
      ok: false,
      error: "Messaggio rifiutato: JSON annidato oltre 64 livelli",
    });
    const unknown = await invoke("no_such_command");
    assert.match(JSON.stringify(unknown.error), /not found/);
  });

  await test("a link that started the program arrives once the page listens", async () => {
    const s = await state();
    assert.deepEqual(s.events, [{ event: "deep-link", payload: "quiva://share/abc" }]);
    assert.deepEqual(await invoke("plugin:deep-link|get_current"), { ok: true, value: ["quiva://share/abc"] });
  });

  await test("a second start delivers open-file and deep-link", async () => {
    await secondStart(["second.pdf", "quiva://auth/callback?code=1"]);
    const events = await waitFor("the events", async () => {
      const s = await state();
      return s.events.length >= 3 ? s.events.slice(1) : null;
    });
    assert.deepEqual(events, [
      { event: "deep-link", payload: "quiva://auth/callback?code=1" },
      { event: "open-file", payload: realpathSync(second) },
    ]);
  });

  await test("a file from a second start before the page listens waits for the listener", async () => {
    // The reload goes through the driver, so no script of its is cut short by the unload.
    await page.evaluate(`sessionStorage.setItem("bridge-check-listen-late", "true"); return true;`);
    await page.refresh();
    await waitFor("the reloaded page, not listening", async () => {
      const s = await state();
      return s?.ready && s.events.length === 0 && !s.listening;
    }, 15000);
    await secondStart(["first.pdf"]);
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual((await state()).events, [], "nothing can arrive before a listener");
    await inPage(`const done = arguments[arguments.length - 1]; window.__bridgeCheck.listenNow().then(() => done(true));`);
    const events = await waitFor("the held file", async () => {
      const s = await state();
      return s.events.length > 0 ? s.events : null;
    });
    assert.deepEqual(events, [{ event: "open-file", payload: realpathSync(first) }]);
  });

  await test("text written to the clipboard by the window is the system's", async () => {
    const text = "Pagina 1 — città, naïve ✓\nseconda riga";
    assert.deepEqual(await invoke("plugin:clipboard-manager|write_text", { text }), { ok: true, value: null });
    const read = () => execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8", timeout: 5000 });
    await waitFor("the clipboard", () => read() === text, 5000);
    const refused = await invoke("plugin:clipboard-manager|write_text", { text: 5 });
    assert.deepEqual(refused, { ok: false, error: "invalid args: `text` must be a string" });
    assert.equal(read(), text, "a refused call leaves the clipboard alone");
  });

  await test("fs calls outside the scope and ungranted commands are refused", async () => {
    const outside = await invoke("plugin:fs|read_text_file", { path: "/etc/hostname" });
    assert.equal(outside.ok, false);
    assert.match(String(outside.error), /^forbidden path: \/etc\/hostname/);
    const escape = await invoke("plugin:fs|read_text_file", {
      path: `${process.env.XDG_DATA_HOME}/com.bremtal.quiva/../../home/x`,
    });
    assert.match(String(escape.error), /^forbidden path: /);
    const store = await invoke("plugin:store|get", { key: "tokens" });
    assert.equal(store.error, "plugin:store|get not allowed by ACL");
    const hide = await invoke("plugin:window|hide", {});
    assert.equal(hide.error, "plugin:window|hide not allowed by ACL");
    const webkit = await invoke("plugin:fs|read_dir", {
      path: `${process.env.XDG_DATA_HOME}/com.bremtal.quiva/webkit`,
    });
    assert.match(String(webkit.error), /^forbidden path: /);
    await invoke("plugin:fs|mkdir", { path: `${process.env.XDG_DATA_HOME}/com.bremtal.quiva`, options: { recursive: true } });
    assert.equal((await invoke("plugin:fs|write_text_file", {
      path: `${process.env.XDG_DATA_HOME}/com.bremtal.quiva/note.txt`, data: "kept" })).ok, true);
    assert.deepEqual(await invoke("plugin:fs|read_text_file", {
      path: `${process.env.XDG_DATA_HOME}/com.bremtal.quiva/note.txt` }), { ok: true, value: "kept" });
  });

  await test("a frame of the page cannot call the bridge", async () => {
    const answer = await inPage(
      `const done = arguments[arguments.length - 1];
       const frame = document.createElement("iframe");
       frame.src = "/quiva.svg";
       frame.onload = () => {
         const channel = frame.contentWindow.webkit.messageHandlers.quiva;
         channel.postMessage({ token: "guess", cmd: "get_home_dir", args: {} }).then(
           (a) => done(a), (e) => done({ thrown: String(e) }));
       };
       document.body.append(frame);`,
    );
    assert.deepEqual(answer, { ok: false, error: "get_home_dir not allowed by ACL" });
  });

  await test("a file picked in a dialog joins the fs scope", async () => {
    const picked = join(docs, "picked.txt");
    writeFileSync(picked, "chosen");
    assert.match(String((await invoke("plugin:fs|read_text_file", { path: picked })).error), /^forbidden path: /);
    writeFileSync(process.env.QUIVA_TEST_DIALOG_QUEUE, JSON.stringify(picked) + "\n");
    assert.deepEqual(await invoke("plugin:dialog|open", { options: { multiple: false } }), { ok: true, value: picked });
    assert.deepEqual(await invoke("plugin:fs|read_text_file", { path: picked }), { ok: true, value: "chosen" });
  });

  await test("the policy blocks an inline script and a foreign fetch", async () => {
    const outcome = await inPage(
      `const done = arguments[arguments.length - 1];
       const violations = [];
       document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
       const s = document.createElement("script");
       s.textContent = "window.__inlineRan = true;";
       document.head.append(s);
       fetch("https://example.com/").then(() => "fetched", (e) => "refused").then((fetched) =>
         setTimeout(() => done({ inline: window.__inlineRan === true, fetched, violations }), 200));`,
    );
    assert.equal(outcome.inline, false);
    assert.equal(outcome.fetched, "refused");
    assert.ok(outcome.violations.some((d) => d.startsWith("script-src")), JSON.stringify(outcome));
    assert.ok(outcome.violations.some((d) => d.startsWith("connect-src")), JSON.stringify(outcome));
  });

  await test("a drop of local files reaches the page as file-drop, other drops do not", async () => {
    const drop = (uriList) =>
      inPage(
        `const done = arguments[arguments.length - 1];
         const seen = [];
         window.__QUIVA__.listen("file-drop", (e) => seen.push(e.payload)).then(async (unlisten) => {
           const taken = await window.__QUIVA__.invoke("quiva_test_drop_uri_list", { uriList: arguments[0] });
           setTimeout(() => { unlisten(); done({ taken, seen }); }, 200);
         });`,
        [uriList],
      );
    assert.deepEqual(
      await drop("# two files and a link\r\nfile:///tmp/a%20b.PDF\r\nhttps://example.com/x.pdf\r\nfile://localhost/tmp/c.txt\r\n"),
      { taken: true, seen: [{ paths: ["/tmp/a b.PDF", "/tmp/c.txt"] }] },
    );
    assert.deepEqual(await drop("https://example.com/x.pdf\r\nfile://elsewhere/tmp/a.pdf\r\n"), { taken: false, seen: [] });
  });

  await test("a screenshot of the window is saved", async () => {
    writeFileSync(join(artefacts, "window.png"), await page.screenshot());
  });
} finally {
  if (page) await page.end();
}
finish();
