// The services the window scripts run against: gnome-keyring on the run's own session bus, the
// loopback fake of the maker's service (tests/services/fake_service.py), and the test browser
// that plays the desktop's handler for http and https links.
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { withTimeout } from "./webdriver.mjs";

const fakeScript = new URL("../services/fake_service.py", import.meta.url).pathname;

/** gnome-keyring's Secret Service, unlocked with a test password, on this run's bus. */
export function startKeyring() {
  const keyring = spawnSync("gnome-keyring-daemon", ["--unlock", "--components=secrets"], {
    input: "keyring-test",
    encoding: "utf8",
  });
  if (keyring.status !== 0) throw new Error(`gnome-keyring-daemon did not start: ${keyring.stderr}`);
}

/**
 * The fake service on a free loopback port (the first line it prints), stopped by closing its
 * input and killed when this process ends. With `apiOrigins` the program's sign-in and API
 * requests go to it. `timeout` (ms, or null for none) bounds the wait for the port.
 * Returns { process, origin, log(path) }; log reads the service's JSON-lines log at `path`.
 */
export async function startFakeService({ apiOrigins = true, timeout = 10000, what = "the fake service" } = {}) {
  const fake = spawn("python3", [fakeScript], { stdio: ["pipe", "pipe", "inherit"] });
  process.on("exit", () => fake.kill("SIGKILL"));
  const firstLine = new Promise((resolve, reject) => {
    createInterface({ input: fake.stdout }).once("line", resolve);
    fake.once("exit", () => reject(new Error(`${what} ended`)));
  });
  const port = timeout == null ? await firstLine : await withTimeout(firstLine, timeout, what);
  const origin = `http://127.0.0.1:${port.trim()}`;
  if (apiOrigins) {
    process.env.QUIVA_TEST_AUTH_ORIGIN = origin;
    process.env.QUIVA_TEST_API_ORIGIN = origin;
  }
  const log = async (path = "/test/log") =>
    (await (await fetch(`${origin}${path}`)).text())
      .split("\n")
      .filter((l) => l.trim())
      .map((l) => JSON.parse(l));
  return { process: fake, origin, log };
}

/**
 * The test browser, made the desktop's handler for http and https links: it asks for the page
 * without following the redirect and starts `binary` with the redirect's target, as a browser
 * handing a quiva:// link to its handler does. Each page it opened (without its query) is
 * appended to `work`/browser-opened.
 */
export function installTestBrowser(work, binary) {
  const browser = join(work, "test-browser");
  writeFileSync(
    join(work, "browser.py"),
    `import os, sys, urllib.request
class Stop(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *a): return None
try:
    urllib.request.build_opener(Stop).open(sys.argv[1])
    sys.exit(1)
except urllib.error.HTTPError as e:
    target = e.headers["Location"]
with open(os.path.join(${JSON.stringify(work)}, "browser-opened"), "a") as f:
    f.write(sys.argv[1].split("?")[0] + "\\n")
env = dict(os.environ)
env.pop("WEBKIT_INSPECTOR_SERVER", None)
os.execve(${JSON.stringify(binary)}, [${JSON.stringify(binary)}, target], env)
`,
  );
  writeFileSync(browser, `#!/bin/sh\nexec python3 ${JSON.stringify(join(work, "browser.py"))} "$1"\n`);
  chmodSync(browser, 0o755);
  const applications = join(process.env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "quiva-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(process.env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=quiva-test-browser.desktop\nx-scheme-handler/https=quiva-test-browser.desktop\n",
  );
}
