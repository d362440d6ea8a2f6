// Under WebDriver (`navigator.webdriver`, set only while an automation session drives the web
// view) the window tests reach the page's two stores, the session's authorised request to the
// maker's service, the assistant's document index (the benchmarks time its build) and the bodies
// of its editing tools, as `window.__quiva`. A user's run never has it.
import { authorizedAssistantFetch } from "./features/account/session";
import { useAnnotationStore } from "./features/annotations/annotationStore";
import { buildIndexFrom, documentIndex, nativeWindows } from "./features/assistant/context/session";
import { runEditingTool } from "./features/assistant/tools/automationRun";
import { useAppStore } from "./state/appStore";

export function exposeStoresToAutomation(win: Window = window): void {
  if (!win.navigator.webdriver) return;
  Object.defineProperty(win, "__quiva", {
    value: {
      app: useAppStore,
      annotations: useAnnotationStore,
      assistant: { documentIndex, buildIndexFrom, readPages: nativeWindows, runEditingTool },
      session: { authorizedAssistantFetch },
    },
  });
}
