// What the compare dialog shows of a comparison: the summary counts and the busy line.
import type { CompareProgress, CompareResult } from "../../../bridge/commands";
import { t } from "../../../i18n";

/** "1 differenza trovata su 3 pagine": the pages that differ at all, of every compared page. */
export function compareSummary(result: CompareResult): string {
  const found = result.diffs.filter((d) => d.diff_percentage > 0).length;
  const total = result.diffs.length;
  return t("tools_dialog.compare.summary", {
    found,
    foundUnit: t(found === 1 ? "tools_dialog.compare.diff_one" : "tools_dialog.compare.diff_many"),
    total,
    pageUnit: t(total === 1 ? "tools_dialog.compare.page_one" : "tools_dialog.compare.page_many"),
  });
}

/** The line beside the spinner: the native phase, else the page counter, else the plain text. */
export function progressLine(progress: CompareProgress | null): string {
  if (progress && progress.phase !== "") return progress.phase;
  if (progress) return t("tools_dialog.compare.comparing_page", { current: progress.current, total: progress.total });
  return t("tools_dialog.compare.comparing");
}

/** The fraction of the bar, 0 to 1; 0 while the total is not known. */
export function progressFraction(progress: CompareProgress): number {
  return progress.total > 0 ? Math.min(1, Math.max(0, progress.current / progress.total)) : 0;
}
