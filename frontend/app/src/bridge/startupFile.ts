// The file the program was started on, taken from the shell once (take_pending_file empties the
// shell's slot) and shared: the page's boot reads it for the start-up preview, the start-up
// document's open for the document itself.
import { takePendingFile } from "./commands";

let taken: Promise<string | null> | null = null;

/** The start-up file's path (null without one); the shell is asked on the first call only. */
export function takeStartupFile(): Promise<string | null> {
  taken ??= takePendingFile();
  return taken;
}

/** Whether `value` names a PDF file (by its extension, as the shell's own file filters do). */
export const isPdfPath = (value: unknown): value is string =>
  typeof value === "string" && value !== "" && value.toLowerCase().endsWith(".pdf");

/** Forgets the taken file, for tests. */
export function forgetStartupFileForTests(): void {
  taken = null;
}
