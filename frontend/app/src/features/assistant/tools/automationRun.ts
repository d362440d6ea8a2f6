// Runs one editing tool's body on the document on screen with a guard that watches the page's
// store, as the window tests drive the tools (see automation.ts). The arguments go through the
// same checks as a call of the model.
import { useAppStore } from "../../../state/appStore";
import { EDITING_TOOLS } from "./editingTools";
import { ToolRunGuard, type DocumentWatch } from "./guard";
import { checkCall } from "./validate";

const storeWatch: DocumentWatch = {
  current: () => ({ path: useAppStore.getState().currentFile, version: useAppStore.getState().fileVersion }),
  subscribe: (listener) => useAppStore.subscribe(listener),
  open: (path) => useAppStore.getState().openFileFromPath(path),
};

export async function runEditingTool(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const body = EDITING_TOOLS[name];
  if (!body) throw new Error(`Unknown client tool: ${name}`);
  const pageCount = useAppStore.getState().pdfInfo?.page_count;
  const checked = checkCall(name, JSON.stringify(args), { pageCount });
  if (!checked.ok) throw checked.error;
  const signal = new AbortController().signal;
  const guard = new ToolRunGuard(signal, storeWatch);
  try {
    return await body(checked.args, { signal, guard, mode: "agent" });
  } finally {
    guard.dispose();
  }
}
