// A tool may write over a file that is open in a tab (the output chosen equal to the source, or
// to another open document): that tab is read again so that its pages are the file's new ones.
import { useAppStore } from "../../state/appStore";

/** Reloads every open tab whose path is one of `written` (the chosen and the checked paths). */
export async function reloadWrittenTabs(written: unknown[]): Promise<void> {
  const paths = new Set(written.filter((p): p is string => typeof p === "string" && p !== ""));
  const store = useAppStore.getState();
  const hit = store.openTabs.filter((tab) => paths.has(tab.path)).map((tab) => tab.path);
  await Promise.all(hit.map((path) => store.reloadTab(path)));
}
