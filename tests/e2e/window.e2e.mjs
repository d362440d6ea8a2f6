// End-to-end tests in the real window, driven through WebKitWebDriver over plain WebDriver
// HTTP. Every step has its own time-out; the driver and every started program are ended on exit.
import { spawn } from "node:child_process";
import { copyFileSync, mkdirSync, realpathSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import assert from "node:assert/strict";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const work = process.env.E2E_WORK;
const docs = join(work, "docs");
mkdirSync(docs, { recursive: true });
const first = join(docs, "first.pdf");
const second = join(docs, "second.pdf");
copyFileSync(new URL("../../samples/sample.pdf", import.meta.url), first);
copyFileSync(new URL("../../samples/sample.pdf", import.meta.url), second);

const children = [];
function cleanUp() {
  for (const child of children) {
    if (child.exitCode === null) child.kill("SIGKILL");
  }
}
process.on("exit", cleanUp);

const withTimeout = (promise, ms, what) =>
  Promise.race([
    promise,
    new Promise((_, reject) => setTimeout(() => reject(new Error(`timed out: ${what}`)), ms)),
  ]);

const freePort = () =>
  new Promise((resolve) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

let base;
async function wd(method, path, body, ms = 15000) {
  const response = await withTimeout(
    fetch(base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    }),
    ms,
    `${method} ${path}`,
  );
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

let session;
// Runs an async function body in the page; `done` is the last argument.
const inPage = (body, args = [], ms = 10000) =>
  wd("POST", `/session/${session}/execute/async`, { script: body, args }, ms);

async function waitFor(what, check, ms = 10000) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const results = [];
async function test(name, body) {
  try {
    await body();
    results.push([name, "ok"]);
    console.log(`ok - ${name}`);
  } catch (error) {
    results.push([name, error.message]);
    console.log(`not ok - ${name}: ${error.message}`);
  }
}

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

function secondStart(args) {
  const env = { ...process.env };
  delete env.WEBKIT_INSPECTOR_SERVER;
  const child = spawn(binary, args, { env, cwd: docs, stdio: "inherit" });
  children.push(child);
  return withTimeout(new Promise((resolve) => child.on("exit", resolve)), 15000, "second start");
}

const port = await freePort();
base = `http://127.0.0.1:${port}`;
const driver = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: "inherit" });
children.push(driver);
await waitFor("the driver", () => fetch(`${base}/status`).then((r) => r.ok, () => false), 10000);

try {
  session = (
    await wd(
      "POST",
      "/session",
      {
        capabilities: {
          alwaysMatch: {
            browserName: "quiva",
            "webkitgtk:browserOptions": { binary, args: ["--verbose", first, "quiva://share/abc"] },
          },
        },
      },
      30000,
    )
  ).sessionId;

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

  await test("a screenshot of the window is saved", async () => {
    const png = await wd("GET", `/session/${session}/screenshot`);
    writeFileSync(join(artefacts, "window.png"), Buffer.from(png, "base64"));
  });
} finally {
  if (session) await wd("DELETE", `/session/${session}`).catch(() => {});
  cleanUp();
}

const failed = results.filter(([, r]) => r !== "ok");
console.log(`${results.length - failed.length}/${results.length} passed`);
process.exit(failed.length === 0 && results.length > 0 ? 0 : 1);
