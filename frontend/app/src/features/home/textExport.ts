// The home screen's plain-text and CSV exports: the save dialog proposes the document's path
// with the new extension, and the chosen file is written by the native side.
import { pdfToCsv, pdfToTxt } from "../../bridge/commands";
import { saveDialog } from "../../bridge/plugins";

export type TextExportKind = "txt" | "csv";

/** The document's path with a final ".pdf" (any case) replaced by the export's extension. */
export function textExportPath(documentPath: string, kind: TextExportKind): string {
  return /\.pdf$/i.test(documentPath) ? documentPath.replace(/\.pdf$/i, `.${kind}`) : `${documentPath}.${kind}`;
}

/**
 * Asks for the output file and writes the export there. Resolves with the written path, or null
 * when the save dialog was cancelled; a failed export rejects with the command's error.
 */
export async function exportText(documentPath: string, kind: TextExportKind): Promise<string | null> {
  const picked = await saveDialog({
    defaultPath: textExportPath(documentPath, kind),
    filters: [{ name: kind.toUpperCase(), extensions: [kind] }],
  });
  if (typeof picked !== "string" || picked === "") return null;
  const write = kind === "txt" ? pdfToTxt : pdfToCsv;
  await write({ path: documentPath, outputPath: picked });
  return picked;
}
