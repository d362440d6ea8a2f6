// The shell's file dialogs as the tool dialogs use them. A cancelled dialog gives null (or no
// files) and is no error.
import { openDialog, saveDialog, type DialogFilter } from "../../bridge/plugins";
import { t } from "../../i18n";

export const PDF_FILTER: DialogFilter = { name: "PDF", extensions: ["pdf"] };

/** The save dialog for one PDF output, opened on `defaultName`. */
export async function pickSavePath(title: string, defaultName: string): Promise<string | null> {
  const picked = await saveDialog({ title, defaultPath: defaultName, filters: [PDF_FILTER] });
  return typeof picked === "string" && picked !== "" ? picked : null;
}

/** The folder dialog of the output folder fields. */
export async function pickFolder(): Promise<string | null> {
  const picked = await openDialog({ directory: true, title: t("tools_dialog.common.select_output_dir") });
  const path = Array.isArray(picked) ? picked[0] : picked;
  return typeof path === "string" && path !== "" ? path : null;
}

/** The open dialog of the file lists: every picked path, in the order returned. */
export async function pickFiles(filters: DialogFilter[]): Promise<string[]> {
  const picked = await openDialog({ multiple: true, filters });
  if (picked === null || picked === undefined) return [];
  return (Array.isArray(picked) ? picked : [picked]).filter((p): p is string => typeof p === "string" && p !== "");
}
