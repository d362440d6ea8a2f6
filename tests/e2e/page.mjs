// Page helpers the window scripts share: page scripts, screenshots, the shell's file-dialog
// answers, elements found by their accessible name, the open dialog, the Tools menu and keys.
import { appendFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./webdriver.mjs";

/** The next answers of the shell's file dialogs, in order (a path, a list of paths, or null). */
export const answerDialogs = (...answers) =>
  appendFileSync(process.env.QUIVA_TEST_DIALOG_QUEUE, answers.map((a) => `${JSON.stringify(a)}\n`).join(""));

export const ESCAPE = "\uE00C";

/** The WebDriver key actions that press and release each value in turn. */
export const keyPresses = (values) => values.flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]);

/**
 * The helpers bound to the script's current session: `session()` returns it (a script that
 * restarts the program replaces its session, and the helpers follow). Screenshots go to
 * `artefacts`/`prefix`-<name>.png. With `skipDisabled`, `named` passes over disabled controls.
 */
export function pageHelpers(session, { artefacts, prefix, skipDisabled = false }) {
  /** Runs a function body in the page and returns its value. */
  const evaluate = (body, args) => session().evaluate(body, args);

  /** A screenshot once two more frames have been drawn (the snapshot can lag the page by one). */
  const shot = async (name) => {
    const page = session();
    await page.inPage(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));",
    );
    writeFileSync(join(artefacts, `${prefix}-${name}.png`), await page.screenshot());
  };

  /** The first element matching `css` whose accessible name or text is `name`, once there. */
  const named = (css, name, ms = 5000) =>
    waitFor(
      `${css} "${name}"`,
      async () => {
        const at = await evaluate(
          `const hit = [...document.querySelectorAll(arguments[0])].findIndex((e) =>
             (e.getAttribute("aria-label") || e.textContent.trim()) === arguments[1] && !e.closest("[hidden]")
             && !(arguments[2] && e.disabled));
           if (hit < 0) return null;
           document.querySelectorAll(arguments[0])[hit].setAttribute("data-e2e-target", "");
           return true;`,
          [css, name, skipDisabled],
        );
        if (!at) return null;
        const el = await session().find("[data-e2e-target]");
        await evaluate(`document.querySelector("[data-e2e-target]").removeAttribute("data-e2e-target");`);
        return el;
      },
      ms,
    );
  const clickNamed = async (css, name) => session().click(await named(css, name));

  /** The open dialog's text, or null with none open. */
  const dialog = () => evaluate(`return document.querySelector('[role="dialog"]')?.innerText ?? null;`);
  const waitForText = (text, ms = 15000) =>
    waitFor(`"${text}" in the dialog`, async () => (await dialog())?.includes(text), ms).catch(async (error) => {
      throw new Error(`${error.message}; it reads: ${(await dialog())?.replace(/\s+/g, " ")}`);
    });
  /** Chooses an entry of the menu bar's Tools menu, as a user does. */
  async function toolsMenuEntry(label) {
    await clickNamed('[role="menubar"] button, [role="menubar"] [role="menuitem"]', "Strumenti");
    await clickNamed('[role="menu"] [role="menuitem"]', label);
  }
  async function fromToolsMenu(label) {
    await toolsMenuEntry(label);
    await waitFor(`the dialog of "${label}"`, async () => (await dialog()) !== null, 5000);
  }
  const closeDialog = async () => {
    await session().actions([{ type: "key", id: "keyboard", actions: keyPresses([ESCAPE]) }]);
    await waitFor("the dialog to close", async () => (await dialog()) === null, 5000);
  };

  /** Whether the viewer shows page 1's picture, loaded. */
  const pageShown = () =>
    evaluate(
      `const img = document.querySelector(':is(#pdf-viewport-single, #pdf-viewport-scroll) img[alt="Pagina 1"]'); return !!img && img.complete && img.naturalWidth > 0;`,
    );

  return { evaluate, shot, named, clickNamed, dialog, waitForText, toolsMenuEntry, fromToolsMenu, closeDialog, pageShown };
}
