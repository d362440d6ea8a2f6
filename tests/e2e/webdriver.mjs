// What the end-to-end scripts share: WebKitWebDriver over plain WebDriver HTTP, sessions that
// start the program under test, page scripts, polling, second starts and the test list. Every
// step has its own time-out; the driver and every started program are ended on exit.
import { spawn } from "node:child_process";
import { accessSync, constants } from "node:fs";
import { createServer } from "node:net";

const children = [];
function cleanUp() {
  for (const child of children) {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  }
}
process.on("exit", cleanUp);

const isAbsoluteExecutable = (path) => {
  try {
    accessSync(path, constants.X_OK);
    return path.startsWith("/");
  } catch {
    return false;
  }
};

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Every time-out of the scripts is a bound on failure, never a measure: it is multiplied by
 * QUIVA_E2E_TIME_SCALE (default 4), so that a loaded machine (every core busy, load far above
 * the core count) meets the steps that an idle one passes in a fraction of their time.
 */
export const timeScale = Math.max(1, Number(process.env.QUIVA_E2E_TIME_SCALE) || 4);

export const withTimeout = (promise, ms, what) => {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms * timeScale);
    }),
  ]).finally(() => clearTimeout(timer));
};

const freePort = () =>
  new Promise((resolve) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

export async function waitFor(what, check, ms = 10000) {
  const until = Date.now() + ms * timeScale;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/**
 * Starts WebKitWebDriver on a free port of the loopback. The programs it starts inherit `env`
 * (the script's own environment by default); "WebKitWebDriver" is looked up on the script's PATH.
 */
export async function startDriver({ env = process.env } = {}) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const program = (process.env.PATH ?? "")
    .split(":")
    .map((dir) => `${dir}/WebKitWebDriver`)
    .find((path) => isAbsoluteExecutable(path)) ?? "WebKitWebDriver";
  const driver = spawn(program, [`--port=${port}`], { stdio: "inherit", env });
  children.push(driver);
  await waitFor("the driver", () => fetch(`${base}/status`).then((r) => r.ok, () => false), 10000);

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

  /** A session whose browser is `binary` started with `args`. */
  async function newSession(binary, args) {
    const id = (
      await wd(
        "POST",
        "/session",
        {
          capabilities: {
            alwaysMatch: {
              browserName: "quiva",
              "webkitgtk:browserOptions": { binary, args },
              // The driver's own bound on a page script follows the scripts' time-outs.
              timeouts: { script: 30000 * timeScale, pageLoad: 300000 * timeScale, implicit: 0 },
            },
          },
        },
        30000,
      )
    ).sessionId;
    const at = (path) => `/session/${id}${path}`;
    return {
      id,
      wd,
      /** Runs an async function body in the page; `done` is the last argument. */
      inPage: (body, args = [], ms = 10000) => wd("POST", at("/execute/async"), { script: body, args }, ms),
      /** Runs a function body in the page and returns its value. */
      evaluate: (body, args = [], ms = 10000) => wd("POST", at("/execute/sync"), { script: body, args }, ms),
      /** The WebDriver reference of the first element matching a CSS selector. */
      find: async (css) => wd("POST", at("/element"), { using: "css selector", value: css }),
      click: (element) => wd("POST", at(`/element/${Object.values(element)[0]}/click`), {}),
      actions: (actions) => wd("POST", at("/actions"), { actions }),
      screenshot: async () => Buffer.from(await wd("GET", at("/screenshot")), "base64"),
      /** Reloads the page and waits until it has loaded again. */
      refresh: () => wd("POST", at("/refresh"), {}, 60000 * timeScale),
      end: () => wd("DELETE", at("")).catch(() => {}),
    };
  }

  return { wd, newSession };
}

/** Runs a program to its end; resolves with its exit status. */
export function runProgram(binary, args, { cwd, env = process.env, what = binary } = {}) {
  const child = spawn(binary, args, { env, cwd, stdio: "inherit" });
  children.push(child);
  return withTimeout(new Promise((resolve) => child.on("exit", resolve)), 15000, what);
}

/** A second start of the program, which hands its command line to the running one. */
export function secondStart(binary, args, cwd) {
  const env = { ...process.env };
  delete env.WEBKIT_INSPECTOR_SERVER;
  return runProgram(binary, args, { cwd, env, what: "second start" });
}

const results = [];

/** Runs one named test; a failure is recorded and the run goes on. */
export async function test(name, body) {
  const started = Date.now();
  try {
    await body();
    results.push([name, "ok"]);
    console.log(`ok - ${name} (${Date.now() - started} ms)`);
  } catch (error) {
    results.push([name, error.message]);
    console.log(`not ok - ${name}: ${error.message}`);
  }
}

/** Ends every started program and the process, with the summary line and exit status. */
export function finish() {
  cleanUp();
  const failed = results.filter(([, r]) => r !== "ok");
  console.log(`${results.length - failed.length}/${results.length} passed`);
  process.exit(failed.length === 0 && results.length > 0 ? 0 : 1);
}
