// Under WebDriver (`navigator.webdriver`, set only while an automation session drives the web
// view) the window tests reach the page's two stores, the session's authorised request to the
// maker's service, the assistant's document index (the benchmarks time its build) and the bodies
// of its editing tools, as `window.__quiva`. A user's run never has it. The assistant's parts
// load with their chunks at the first call.
import { authorizedAssistantFetch } from "./features/account/session";
import { useAnnotationStore } from "./features/annotations/annotationStore";
import type { buildIndexFrom, documentIndex, nativeWindows } from "./features/assistant/context/session";
import type { runEditingTool } from "./features/assistant/tools/automationRun";
import { useAppStore } from "./state/appStore";

const context = () => import("./features/assistant/context/session");
const assistant = {
  documentIndex: (() => context().then((m) => m.documentIndex())) as typeof documentIndex,
  buildIndexFrom: ((...args) => context().then((m) => m.buildIndexFrom(...args))) as typeof buildIndexFrom,
  readPages: ((...args) => context().then((m) => m.nativeWindows(...args))) as typeof nativeWindows,
  runEditingTool: ((...args) =>
    import("./features/assistant/tools/automationRun").then((m) => m.runEditingTool(...args))) as typeof runEditingTool,
};

export function exposeStoresToAutomation(win: Window = window): void {
  if (!win.navigator.webdriver) return;
  Object.defineProperty(win, "__quiva", {
    value: {
      app: useAppStore,
      annotations: useAnnotationStore,
      assistant,
      session: { authorizedAssistantFetch },
    },
  });
}
