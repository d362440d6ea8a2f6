// The account in the real window against the loopback fake of the maker's service: the whole
// browser sign-in (a test handler for http(s) links plays the browser: it follows the authorize
// page's redirect and starts the program with the quiva://auth/callback link), an expired access
// token refreshed once and the request repeated, the session restored after a restart, and the
// sign-out that empties the keyring, and a stale callback link whose error the settings show.
// The keyring is gnome-keyring on the run's own session bus.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, readFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { installTestBrowser, startFakeService, startKeyring } from "./services.mjs";
import { pageHelpers } from "./page.mjs";
import { finish, secondStart, sleep, startDriver, test, waitFor } from "./webdriver.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const work = process.env.E2E_WORK;

// The keyring: gnome-keyring's Secret Service on this run's bus.
startKeyring();
const secret = (kind) => {
  const r = spawnSync("secret-tool", ["lookup", "service", "quiva-desktop-auth", "username", kind], { encoding: "utf8" });
  return r.status === 0 ? r.stdout.trim() : null;
};

// The fake service on a free loopback port, stopped by closing its input.
const fake = await startFakeService();
const origin = fake.origin;
const fakeLog = () => fake.log();

// The test browser: the desktop's handler for http and https links, starting the program.
installTestBrowser(work, binary);

const storeFile = join(process.env.XDG_CONFIG_HOME, "com.bremtal.quiva", "auth.json");
const storedUser = () => (existsSync(storeFile) ? JSON.parse(readFileSync(storeFile, "utf8")).user ?? null : null);
const running = () =>
  execFileSync(
    "dbus-send",
    ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus.NameHasOwner", "string:com.bremtal.quiva"],
    { encoding: "utf8" },
  ).includes("boolean true");

let page;
const { evaluate, shot } = pageHelpers(() => page, { artefacts, prefix: "account" });
const signInState = () =>
  evaluate(`const b = document.querySelector("header [data-sign-in-button]"); return b ? b.dataset.signInButton : null;`);
/** The text of the title bar's tooltip once the pointer rests on its sign-in control. */
async function titleBarTooltip() {
  const button = await page.find("header [data-sign-in-button]");
  await page.actions([
    { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", origin: button, x: 0, y: 0, duration: 0 }] },
  ]);
  return waitFor("the tooltip", () =>
    evaluate(`const tip = document.querySelector("[data-radix-popper-content-wrapper]"); return tip ? tip.innerText.trim() : null;`),
  );
}

const driver = await startDriver();
try {
  page = await driver.newSession(binary, []);
  await waitFor("the home screen", () => evaluate(`return !!document.querySelector("[data-home-screen]");`), 20000);

  await test("the title bar's sign-in goes through the browser and shows the e-mail", async () => {
    assert.equal(await signInState(), "signed-out");
    assert.equal(
      await evaluate(`return document.querySelector("header [data-sign-in-button]").innerText.trim();`),
      "Accedi con Bremtal",
    );
    await page.click(await page.find("header [data-sign-in-button]"));
    await waitFor("the signed-in title bar", async () => (await signInState()) === "signed-in", 30000);
    assert.equal(readFileSync(join(work, "browser-opened"), "utf8").trim(), `${origin}/api/oauth/authorize`);
    assert.equal(await titleBarTooltip(), "mario@example.it");
    await shot("signed-in");
    // The tokens live in the keyring, the user in the store file; no token in the file.
    assert.match(secret("access_token") ?? "", /^h\./);
    assert.match(secret("refresh_token") ?? "", /^r-/);
    assert.deepEqual(storedUser(), { id: "u1", email: "mario@example.it", first_name: "", last_name: "", tenant: "" });
    assert.doesNotMatch(readFileSync(storeFile, "utf8"), /h\.|r-/);
    const exchange = (await fakeLog()).filter((e) => e.form?.grant_type === "authorization_code");
    assert.equal(exchange.length, 1);
  });

  await test("an expired access token is refreshed once and the request repeated", async () => {
    const expired = secret("access_token");
    const oldRefresh = secret("refresh_token");
    await fetch(`${origin}/test/expire`, { method: "POST", body: JSON.stringify({ token: expired }) });
    const before = (await fakeLog()).length;
    const status = await page.inPage(
      `const done = arguments[arguments.length - 1];
       window.__quiva.session.authorizedAssistantFetch(arguments[0] + "/test/authorized")
         .then((r) => done(r.status), (e) => done(String(e)));`,
      [origin],
      20000,
    );
    assert.equal(status, 200);
    const road = (await fakeLog()).slice(before).map((e) => e.form?.grant_type ?? e.authorization);
    const fresh = secret("access_token");
    assert.notEqual(fresh, expired);
    assert.deepEqual(road, [`Bearer ${expired}`, "refresh_token", `Bearer ${fresh}`]);
    assert.notEqual(secret("refresh_token"), oldRefresh); // rotated
    assert.equal(await signInState(), "signed-in");
  });

  await test("a restart restores the signed-in session", async () => {
    await page.end();
    page = null;
    await waitFor("the first instance to end", () => !running(), 10000);
    page = await driver.newSession(binary, []);
    await waitFor("the home screen", () => evaluate(`return !!document.querySelector("[data-home-screen]");`), 20000);
    await waitFor("the restored session", async () => (await signInState()) === "signed-in", 10000);
    assert.equal(await evaluate(`return window.__quiva.app.getState().user.email;`), "mario@example.it");
  });

  await test("signing out empties the keyring and the stored user", async () => {
    await page.click(await page.find("header [data-sign-in-button]"));
    await waitFor("the signed-out title bar", async () => (await signInState()) === "signed-out", 10000);
    await waitFor("the keyring emptied", () => secret("access_token") === null && secret("refresh_token") === null, 5000);
    assert.equal(storedUser(), null);
    await sleep(300);
    await shot("signed-out");
  });

  await test("a callback link with no sign-in under way shows its error in the settings' account card", async () => {
    await page.actions([
      { type: "key", id: "kb", actions: [{ type: "keyDown", value: "\uE009" }, { type: "keyDown", value: "," },
        { type: "keyUp", value: "," }, { type: "keyUp", value: "\uE009" }] },
    ]);
    await waitFor("the settings view", () => evaluate(`return !!document.querySelector("[data-settings-view]");`), 5000);
    assert.equal(
      await evaluate(`const b = [...document.querySelectorAll("[data-settings-view] nav button")].find((e) => e.innerText.trim() === "Account");
                      if (!b) return false; b.click(); return true;`),
      true,
    );
    await waitFor("the account card", () => evaluate(`return !!document.querySelector("[data-sign-in-panel]");`), 5000);
    await secondStart(binary, ["quiva://auth/callback?code=stale&state=old"], work);
    const shown = await waitFor("the error", () =>
      evaluate(`const a = document.querySelector("[data-sign-in-panel] [role=alert]"); return a ? a.innerText.trim() : null;`),
    );
    assert.equal(shown, "Nessun accesso in corso. Ricomincia.");
    assert.equal(await evaluate(`return window.__quiva.app.getState().user;`), null);
    await shot("callback-error");
  });
} finally {
  if (page) await page.end();
  fake.process.stdin.end();
}
finish();
