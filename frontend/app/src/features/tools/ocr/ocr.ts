// The OCR dialog's choices and the arithmetic of its progress line.
import type { OcrProgress } from "../../../bridge/commands";

/** The document languages offered: the Tesseract codes sent and the labels shown as written. */
export const OCR_LANGUAGES: { value: string; label: string }[] = [
  { value: "ita", label: "Italiano" },
  { value: "eng", label: "English" },
  { value: "deu", label: "Deutsch" },
  { value: "fra", label: "Français" },
  { value: "spa", label: "Español" },
  { value: "por", label: "Português" },
  { value: "nld", label: "Nederlands" },
  { value: "pol", label: "Polski" },
  { value: "ron", label: "Română" },
  { value: "ita+eng", label: "Italiano + English" },
  { value: "deu+eng", label: "Deutsch + English" },
  { value: "fra+eng", label: "Français + English" },
];

/** After this long the dialog notes that the recognition is still running. */
export const OCR_SLOW_MS = 300_000;

/** The share of the pages done, in whole percent (0 while the page count is unknown). */
export function ocrPercent(progress: Pick<OcrProgress, "current_page" | "total_pages">): number {
  if (!(progress.total_pages > 0)) return 0;
  return Math.round((progress.current_page / progress.total_pages) * 100);
}
