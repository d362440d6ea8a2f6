// What the assistant's window scripts share: the keyring, the loopback fake of the maker's
// service and the test browser started for the run; the chat scripts the fake answers with; the
// dock's composer, transcript and approval card as the page shows them; and the road to a
// signed-in window with a document open.
import assert from "node:assert/strict";
import { installTestBrowser, startFakeService, startKeyring } from "./services.mjs";
import { waitFor } from "./webdriver.mjs";

/** Starts the keyring, the fake service and the test browser; the fake's chat queue and log. */
export async function startAssistantServices(work, binary) {
  startKeyring();
  const fake = await startFakeService();
  installTestBrowser(work, binary);
  const set = (update) => fetch(`${fake.origin}/test/ai/set`, { method: "POST", body: JSON.stringify(update) });
  return {
    fake,
    origin: fake.origin,
    set,
    setChat: (chat) => set({ chat }),
    logOf: async (path) => (await fake.log("/test/ai/log")).filter((e) => e.path === path),
    chatLog: async () => (await fake.log("/test/ai/log")).filter((e) => e.path === "/api/v1/ai/chat"),
  };
}

const argumentText = (args) => (typeof args === "string" ? args : JSON.stringify(args));

/** A streamed response asking for client tools: each call announced, then the intermediate end. */
export const askTools = (calls, continuation) => ({
  kind: "sse",
  done: true,
  events: [
    ...calls.map(([id, name, args]) => ({ type: "client_tool_call", id, name, arguments: argumentText(args) })),
    {
      type: "done",
      reply: "",
      pendingClientCalls: calls.map(([id, name, args]) => ({ id, name, arguments: argumentText(args) })),
      continuation,
    },
  ],
});

/** A streamed answer of one text. */
export const streamedReply = (text) => ({
  kind: "sse",
  done: true,
  events: [{ type: "delta", text }, { type: "done", reply: text }],
});

/** The dock as the page shows it, read through `evaluate`. */
export function dockHelpers(evaluate) {
  const dock = `document.querySelector("aside[data-quiva-ai-host]")`;
  return {
    dock,
    /** Types into the dock's composer as the page menu does, then presses Enter. */
    ask: (text) =>
      evaluate(
        `const area = ${dock}.querySelector("textarea[data-quiva-ai-composer]");
         area.focus();
         Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, arguments[0]);
         area.dispatchEvent(new Event("input", { bubbles: true }));
         area.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
         return true;`,
        [text],
      ),
    answers: () =>
      evaluate(
        `return [...${dock}.querySelectorAll('.ai-transcript [data-role="assistant"]')].map((e) => e.innerText.trim());`,
      ),
    errorText: () => evaluate(`const e = ${dock}.querySelector(".ai-error"); return e ? e.innerText.trim() : null;`),
    idle: () => evaluate(`return !!${dock}.querySelector("button.ai-send");`),
    cardText: () => evaluate(`const c = ${dock}.querySelector(".ai-approval"); return c ? c.innerText : null;`),
  };
}

/** Signs in through the title bar's button and the test browser. */
export async function signIn(page, evaluate) {
  await page.click(await page.find("header [data-sign-in-button]"));
  await waitFor(
    "the signed-in title bar",
    () => evaluate(`return document.querySelector("header [data-sign-in-button]")?.dataset.signInButton === "signed-in";`),
    30000,
  );
}

/** Opens `path` in the viewer and waits until `ready` (an expression of the page) holds. */
export async function openWithDock(evaluate, path, ready = COMPOSER_READY, what = "the dock's composer") {
  assert.equal(await evaluate(`window.__quiva.app.getState().openFileFromPath(arguments[0]); return true;`, [path]), true);
  await waitFor(what, () => evaluate(`return !!(${ready});`), 20000);
}

/** The expression that is true once the dock's composer is there. */
export const COMPOSER_READY = `document.querySelector("aside[data-quiva-ai-host]")?.querySelector("textarea[data-quiva-ai-composer]")`;
