// The home screen and the settings view in the real window: the "My computer" listing of a
// Downloads folder named as a localised desktop names it (through the XDG user folders), the
// accent colour, and a language chosen in the settings that shows after a restart.
import { copyFileSync, mkdirSync, realpathSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import assert from "node:assert/strict";
import { pageHelpers } from "./page.mjs";
import { finish, startDriver, test, sleep, waitFor } from "./webdriver.mjs";

const [binary, artefacts] = process.argv.slice(2).map((p) => realpathSync(p));
const home = process.env.HOME;
const downloads = join(home, "Scaricati");
mkdirSync(downloads, { recursive: true });
mkdirSync(join(home, "Downloads"), { recursive: true });
const sample = new URL("../../samples/sample.pdf", import.meta.url);
for (const name of ["Relazione.pdf", "bilancio.PDF"]) copyFileSync(sample, join(downloads, name));
writeFileSync(join(downloads, "note.txt"), "not a PDF");
copyFileSync(sample, join(home, "Downloads", "wrong-folder.pdf"));
writeFileSync(
  join(process.env.XDG_CONFIG_HOME, "user-dirs.dirs"),
  '# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR="$HOME/Scrivania"\nXDG_DOWNLOAD_DIR="$HOME/Scaricati"\n',
);

let page;
const { evaluate, shot } = pageHelpers(() => page, { artefacts, prefix: "home" });
/** A screenshot once the window has drawn two frames of what the page now holds. */
/** Clicks the first button (or option) whose accessible name or text is `name`. */
const clickNamed = (name, role = "button") =>
  evaluate(
    `const role = arguments[1];
     const all = [...document.querySelectorAll(role === "option" ? '[role="option"]' : 'button, [role="button"]')];
     const hit = all.find((b) => (b.getAttribute("aria-label") || b.textContent.trim()) === arguments[0]);
     if (!hit) return false;
     hit.click();
     return true;`,
    [name, role],
  );
const primary = () => evaluate(`return getComputedStyle(document.documentElement).getPropertyValue("--primary").trim();`);
/**
 * The hue in degrees of an element's computed colour property (rgb() or color(srgb ...)); the
 * element is the first match of the selector whose text is `text`, when given.
 */
const hueOf = (selector, property, text = null) =>
  evaluate(
    `const el = [...document.querySelectorAll(arguments[0])].find((e) => arguments[2] === null || e.textContent.trim() === arguments[2]);
     if (!el) return null;
     const text = getComputedStyle(el)[arguments[1]];
     const nums = (text.match(/[\\d.]+/g) || []).map(Number);
     const [r, g, b] = text.startsWith("color(") ? nums.slice(0, 3) : nums.slice(0, 3).map((n) => n / 255);
     const max = Math.max(r, g, b), d = max - Math.min(r, g, b);
     if (d === 0) return { text, hue: null };
     const h = max === r ? ((g - b) / d + 6) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
     return { text, hue: Math.round(h * 60) };`,
    [selector, property, text],
  );
/** Whether the element is drawn: in the layout and not transparent. */
const drawn = (selector) =>
  evaluate(
    `const el = document.querySelector(arguments[0]);
     if (!el) return false;
     const box = el.getBoundingClientRect();
     let opacity = 1;
     for (let e = el; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
     return box.width > 0 && box.height > 0 && opacity > 0.9;`,
    [selector],
  );
const running = () =>
  execFileSync("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
    "org.freedesktop.DBus.NameHasOwner", "string:com.bremtal.quiva"], { encoding: "utf8" }).includes("boolean true");

const driver = await startDriver();
try {
  page = await driver.newSession(binary, []);

  await test("with no document the home screen lists the XDG Downloads folder's PDFs", async () => {
    await waitFor("the home screen", () => evaluate(`return !!document.querySelector("[data-home-screen]");`), 20000);
    // The first view: the recommended band has its export card, the recent list its empty message.
    await waitFor("the export card", () => drawn("[data-recommended] button"), 5000);
    assert.match(await evaluate(`return document.querySelector("[data-recommended]").innerText;`), /Esporta PDF/);
    await waitFor("the empty recent message", () => drawn("[data-empty]"), 5000);
    assert.equal(await evaluate(`return document.querySelector("[data-empty]").innerText;`), "Nessun file aperto di recente");
    await sleep(800);
    await shot("recent");
    assert.equal(await clickNamed("Il mio computer"), true);
    await waitFor("the listing", () =>
      evaluate(`return document.querySelectorAll("[data-pdf-listing] [role=button]").length > 0;`),
    );
    const rows = await evaluate(
      `return [...document.querySelectorAll("[data-pdf-listing] [role=button]")].map((r) => r.innerText.split("\\n").filter((l) => l.trim() && l !== "PDF"));`,
    );
    assert.deepEqual(rows, [
      ["bilancio.PDF", join(realpathSync(downloads), "bilancio.PDF")],
      ["Relazione.pdf", join(realpathSync(downloads), "Relazione.pdf")],
    ]);
    assert.match(await evaluate(`return document.querySelector("[data-home-screen]").innerText;`), /PDF in Download\s+2 file/);
    await sleep(1200);
    await shot("my-computer");
  });

  await test("Ctrl+, opens the settings; the green accent changes --primary", async () => {
    assert.equal(await primary(), "24 85% 36%");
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
    const section = `[data-settings-view] nav [aria-current="page"]`;
    const chosenSize = `[data-settings-view] button[aria-pressed="true"]`;
    assert.equal((await hueOf(section, "color")).hue, 24, "orange before");
    assert.equal(await clickNamed("Verde"), true);
    assert.equal(await primary(), "142 60% 32%");
    // Text in the accent role and the chosen options follow the accent, not a fixed orange (the
    // borders change colour over 0.15 s, as many frames as the window draws in that time).
    for (const [selector, property, text] of [
      [section, "color", null],
      [chosenSize, "color", "Normale"],
      [chosenSize, "borderTopColor", "Normale"],
    ]) {
      let seen = null;
      await waitFor(`${selector} ${text ?? ""} ${property} in green`, async () => {
        seen = await hueOf(selector, property, text);
        return Math.abs(seen.hue - 142) <= 3;
      }, 5000).catch((error) => assert.fail(`${error.message}: ${seen?.text}`));
    }
    await shot("settings-appearance");
  });

  await test("dragging in the custom colour's square sets the accent; the eyedropper shows only where WebKit has one", async () => {
    assert.equal(await clickNamed("Personalizzato"), true);
    const box = await evaluate(
      `const r = document.querySelector("[data-color-square]").getBoundingClientRect();
       return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`,
    );
    const at = (x, y) => ({ type: "pointerMove", duration: 0, origin: "viewport", x: Math.round(x), y: Math.round(y) });
    // From the middle to beyond the top right corner: saturation and value end clamped at 1.
    await page.actions([
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          at((box.left + box.right) / 2, (box.top + box.bottom) / 2),
          { type: "pointerDown", button: 0 },
          at(box.right - 10, box.top + 10),
          at(box.right + 40, box.top - 30),
          { type: "pointerUp", button: 0 },
        ],
      },
    ]);
    // The stored colour "#aa4c0e" has the hue 23.8: full saturation and value give "#ff6500".
    await waitFor("the custom accent", async () => (await primary()) === "24 100% 50%", 3000);
    assert.equal(await evaluate(`return localStorage.getItem("quiva-accent-custom");`), "#ff6500");
    assert.equal(await evaluate(`return document.querySelector('[aria-label="Codice esadecimale"]').value;`), "FF6500");
    const dropper = await evaluate(
      `return { api: "EyeDropper" in window, button: !!document.querySelector('[aria-label="Contagocce"]') };`,
    );
    console.log(`# EyeDropper in the web view: ${dropper.api}`);
    assert.equal(dropper.button, dropper.api);
    await shot("custom-colour");
    await page.actions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }]);
    assert.equal(await clickNamed("Verde"), true);
    assert.equal(await primary(), "142 60% 32%");
  });

  await test("English chosen in the settings shows only after a restart", async () => {
    assert.equal(await clickNamed("Generale"), true);
    await sleep(200);
    assert.equal(await clickNamed("Lingua"), true);
    assert.equal(await clickNamed("English", "option"), true);
    await sleep(200);
    await shot("settings-general");
    assert.match(await evaluate(`return document.body.innerText;`), /Impostazioni/);
    await page.end();
    page = null;
    await waitFor("the first instance to end", () => !running(), 10000);
    page = await driver.newSession(binary, []);
    await waitFor("the home screen", () => evaluate(`return !!document.querySelector("[data-home-screen]");`), 20000);
    const text = await evaluate(`return document.body.innerText;`);
    assert.match(text, /Recent/);
    assert.match(text, /My computer/);
    assert.doesNotMatch(text, /Il mio computer/);
    assert.equal(await primary(), "142 60% 32%", "the accent survives the restart");
    await sleep(300);
    await shot("english-after-restart");
  });
} finally {
  if (page) await page.end();
}
finish();
