// Updates in the real window against the loopback release server of tests/services: the strip
// offers a newer version at start, a download that does not match its signature shows the error
// and replaces nothing, a genuine one is readied and replaces the program files at the next
// start (a staging no newer than the running version is dropped), and a release of the running
// version says up to date. The key pair is made here; its private half never leaves this process.
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { pageHelpers } from "./page.mjs";
import { startFakeService } from "./services.mjs";
import { finish, startDriver, test, sleep, waitFor } from "./webdriver.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const work = process.env.E2E_WORK;

// The installed copy the updater works on.
const root = join(work, "install");
mkdirSync(join(root, "bin"), { recursive: true });
writeFileSync(join(root, "bin", "quiva"), "old program");

// The release archive: the install tree with a new program.
const archivePath = join(work, "release.zip");
execFileSync("python3", [
  "-c",
  `import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    info = zipfile.ZipInfo("bin/quiva")
    info.external_attr = 0o100755 << 16
    z.writestr(info, "new program")`,
  archivePath,
]);
const archive = readFileSync(archivePath);
const tampered = Buffer.from(archive);
tampered[Math.floor(tampered.length / 2)] ^= 0x20;

// A minisign key pair and signature, as the release tooling makes them.
const { publicKey, privateKey } = generateKeyPairSync("ed25519");
const keyId = randomBytes(8);
const rawPublic = publicKey.export({ format: "der", type: "spki" }).subarray(-32);
const b64 = (bytes) => Buffer.from(bytes).toString("base64");
const publicText = `untrusted comment: minisign public key\n${b64(Buffer.concat([Buffer.from("Ed"), keyId, rawPublic]))}\n`;
function signatureOf(bytes) {
  const digest = createHash("blake2b512").update(bytes).digest();
  const signature = sign(null, digest, privateKey);
  const trusted = "timestamp:1765000000\tfile:quiva-0.3.0.zip";
  const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), privateKey);
  const text =
    "untrusted comment: signature from the release key\n" +
    `${b64(Buffer.concat([Buffer.from("ED"), keyId, signature]))}\n` +
    `trusted comment: ${trusted}\n${b64(global)}\n`;
  return b64(text);
}

// The release server.
const server = await startFakeService({ apiOrigins: false, timeout: null, what: "the release server" });
const origin = server.origin;
const serve = async (version, file) => {
  const release = {
    version,
    notes: "Faster pages",
    pub_date: "2026-12-01T10:00:00Z",
    platforms: { "linux-x86_64": { url: `${origin}/releases/quiva.zip`, signature: signatureOf(archive) } },
  };
  const body = { status: 200, release, files: { "quiva.zip": b64(file) } };
  const response = await fetch(`${origin}/test/updates`, { method: "POST", body: JSON.stringify(body) });
  assert.equal(response.status, 200);
};

process.env.QUIVA_TEST_UPDATER_ENDPOINT = `${origin}/quiva/latest-{{target}}.json`;
process.env.QUIVA_TEST_UPDATER_PUBKEY = b64(publicText);
process.env.QUIVA_TEST_INSTALL_ROOT = root;

let page;
const { evaluate, shot } = pageHelpers(() => page, { artefacts, prefix: "updates" });
const clickNamed = (name) =>
  evaluate(
    `const hit = [...document.querySelectorAll('button, [role="button"]')].find(
       (b) => (b.getAttribute("aria-label") || b.textContent.trim()) === arguments[0]);
     if (!hit) return false;
     hit.click();
     return true;`,
    [name],
  );
/** The strip's phase and text, or null while it shows nothing. */
const strip = () =>
  evaluate(
    `const el = document.querySelector("[data-update-strip]");
     return el ? { phase: el.dataset.updateStrip, text: el.innerText.trim(), bottom: el.getBoundingClientRect().bottom } : null;`,
  );
const stripIn = (phase, ms = 20000) =>
  waitFor(`the strip in ${phase}`, async () => (await strip())?.phase === phase, ms).then(strip);
const running = () =>
  execFileSync(
    "dbus-send",
    ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus.NameHasOwner", "string:com.bremtal.quiva"],
    { encoding: "utf8" },
  ).includes("boolean true");
const installed = () => readFileSync(join(root, "bin", "quiva"), "utf8");
const leftovers = () => readdirSync(root).filter((name) => name !== "bin");

const driver = await startDriver();
try {
  await serve("0.3.0", tampered);
  page = await driver.newSession(binary, []);

  await test("the strip offers a newer version at start, at the bottom of the window", async () => {
    const shown = await stripIn("available", 30000);
    assert.match(shown.text, /Aggiornamento disponibile — Versione 0\.3\.0/);
    assert.match(shown.text, /Installa/);
    const height = await evaluate(`return window.innerHeight;`);
    assert.ok(Math.abs(shown.bottom - height) <= 2, `strip bottom ${shown.bottom} of ${height}`);
    await sleep(300);
    await shot("available");
  });

  await test("a download that does not match its signature shows the error and replaces nothing", async () => {
    assert.equal(await clickNamed("Installa"), true);
    const shown = await stripIn("error", 30000);
    assert.match(shown.text, /The update's signature does not match/);
    assert.match(shown.text, /Riprova/);
    assert.equal(installed(), "old program");
    assert.deepEqual(leftovers(), [], "no staging and no download left beside the program");
    await sleep(300);
    await shot("tampered");
  });

  await test("a genuine download is readied, and replaces the program files at the next start", async () => {
    await serve("0.3.0", archive);
    assert.equal(await clickNamed("Riprova"), true);
    await stripIn("available");
    assert.equal(await clickNamed("Installa"), true);
    const shown = await stripIn("ready", 30000);
    assert.match(shown.text, /La versione 0\.3\.0 è pronta: si applica alla prossima apertura di Quiva\./);
    assert.match(shown.text, /Chiudi e aggiorna/);
    assert.equal(installed(), "old program", "nothing replaced before the restart");
    assert.ok(existsSync(join(root, ".quiva-update", "pending.json")));
    await sleep(300);
    await shot("ready");

    await page.end();
    page = null;
    await waitFor("the first instance to end", () => !running(), 10000);
    page = await driver.newSession(binary, []);
    await waitFor("the window", () => evaluate(`return !!document.querySelector("[data-home-screen]");`), 30000);
    assert.equal(installed(), "new program");
    assert.deepEqual(leftovers(), []);
  });

  await test("a staging of a version no newer than the running one is dropped, not applied", async () => {
    mkdirSync(join(root, ".quiva-update", "files", "bin"), { recursive: true });
    writeFileSync(join(root, ".quiva-update", "files", "bin", "quiva"), "older program");
    writeFileSync(join(root, ".quiva-update", "pending.json"), JSON.stringify({ version: "0.2.7", files: ["bin/quiva"] }));
    await page.end();
    page = null;
    await waitFor("the instance to end", () => !running(), 10000);
    page = await driver.newSession(binary, []);
    await waitFor("the window", () => evaluate(`return !!document.querySelector("[data-home-screen]");`), 30000);
    assert.equal(installed(), "new program");
    assert.deepEqual(leftovers(), []);
  });

  await test("Check now with a release of the running version says up to date", async () => {
    await serve("0.2.7", archive);
    await page.actions([
      {
        type: "key",
        id: "keyboard",
        actions: [
          { type: "keyDown", value: "\uE009" },
          { type: "keyDown", value: "," },
          { type: "keyUp", value: "," },
          { type: "keyUp", value: "\uE009" },
        ],
      },
    ]);
    await waitFor("the settings view", () => evaluate(`return !!document.querySelector("[data-settings-view]");`));
    assert.equal(await clickNamed("Generale"), true);
    await sleep(200);
    assert.equal(await clickNamed("Controlla ora"), true);
    await waitFor("the up-to-date notice", async () => /Quiva è già aggiornato\./.test((await strip())?.text ?? ""));
    const shown = await strip();
    assert.equal(shown.phase, "error");
    assert.match(shown.text, /Riprova/);
    await sleep(300);
    await shot("up-to-date");
  });
} finally {
  if (page) await page.end();
  server.process.stdin.end();
}
finish();
