import { Image } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import * as native from "../../../bridge/commands";
import { pathExists, removePath, renamePath } from "../../../bridge/plugins";
import { DialogActions } from "../../../components/tools/DialogActions";
import { OutputFolderField, RadioChoices, SourceLine, TextField } from "../../../components/tools/fields";
import { ErrorNote, SuccessNote } from "../../../components/tools/notes";
import { pageImagePath } from "../../../components/tools/outputNames";
import { parseLenientPageRanges } from "../../../components/tools/pageRanges";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useAppStore } from "../../../state/appStore";
import { useToolRun } from "../../../components/tools/useToolRun";

type PageMode = "current" | "all" | "range";
const SCALES = [1, 2, 3] as const;

/** The 0-based pages of a page mode; an empty list means the range named none. */
export function exportPages(mode: PageMode, currentPage: number, pageCount: number, range: string): number[] {
  if (mode === "current") return [currentPage];
  if (mode === "all") return Array.from({ length: pageCount }, (_, i) => i);
  return parseLenientPageRanges(range, pageCount);
}

/** Where a run writes a page before it is complete: beside the image, under a name of the run's. */
export const stagedImagePath = (target: string, run: string) => `${target}.${run}.part`;

/** Removes what a failed run wrote; a file that is already gone is no matter. */
async function removeAll(paths: string[]): Promise<void> {
  await Promise.all(paths.map((p) => removePath(p).catch(() => {})));
}

/**
 * Exports `pages` as images of `folder`, all or nothing: each page is written under a name of its
 * own run beside its image, and only once every page is done are they moved onto their names. A
 * failure removes what the run wrote, so the folder holds what it held before (an image of that
 * name written earlier stays as it was). `onPage` is told each page done.
 */
export async function exportPageImages(
  path: string,
  pages: number[],
  folder: string,
  scale: number,
  onPage: (done: number) => void,
): Promise<void> {
  const run = Date.now().toString(36);
  const targets = pages.map((pageIndex) => pageImagePath(folder, path, pageIndex));
  const staged: string[] = [];
  try {
    for (const [i, pageIndex] of pages.entries()) {
      const outputPath = stagedImagePath(targets[i]!, run);
      await native.exportPageImage({ path, pageIndex, scale, outputPath });
      staged.push(outputPath);
      onPage(i + 1);
    }
  } catch (error) {
    await removeAll(staged);
    throw error;
  }
  const placed: string[] = [];
  for (const [i, target] of targets.entries()) {
    try {
      const existed = await pathExists(target);
      await renamePath(staged[i]!, target);
      if (!existed) placed.push(target);
    } catch (error) {
      // The images new to the folder go again; one that replaced an older image cannot be undone.
      await removeAll([...staged.slice(i), ...placed]);
      throw error;
    }
  }
}

export function ExportImagesDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  const currentPage = useAppStore((s) => s.currentPage);
  const [mode, setMode] = useState<PageMode>("current");
  const [range, setRange] = useState("");
  const [scale, setScale] = useState<number>(2);
  const [folder, setFolder] = useState<string | null>(null);
  const [done, setDone] = useState(0);
  const [total, setTotal] = useState(0);
  const run = useToolRun<true>();
  const { busy, error } = run;
  const success = run.result !== null;

  const close = () => {
    if (busy) return;
    setMode("current");
    setRange("");
    setScale(2);
    setFolder(null);
    setDone(0);
    setTotal(0);
    run.reset();
    onClose();
  };

  const submit = async () => {
    const { currentFile: path, pdfInfo, currentPage: page } = useAppStore.getState();
    if (!path || !pdfInfo || !folder) return;
    run.reset();
    const pages = exportPages(mode, page, pdfInfo.page_count, range);
    if (pages.length === 0) {
      run.setError(t("tools_dialog.export.invalid_range"));
      return;
    }
    setDone(0);
    setTotal(pages.length);
    await run.start(async () => {
      await exportPageImages(path, pages, folder, scale, setDone);
      return true;
    });
  };

  return (
    <ToolDialog
      open={open}
      onRequestClose={close}
      title={t("tools_dialog.export.title")}
      icon={<Image size={16} aria-hidden="true" />}
      footer={
        <DialogActions
          busy={busy}
          done={success}
          hideSubmit={success}
          submitLabel={t("tools_dialog.export.submit")}
          busyLabel={t("tools_dialog.export.exporting")}
          canSubmit={currentFile !== null && folder !== null}
          onSubmit={() => void submit()}
          onDismiss={close}
        />
      }
    >
      <SourceLine path={currentFile} />
      <RadioChoices
        legend={t("tools_dialog.common.pages_to_export")}
        name="export-pages"
        value={mode}
        onChange={setMode}
        options={[
          { value: "current", label: t("tools_dialog.common.current_page", { page: currentPage + 1 }) },
          { value: "all", label: t("tools_dialog.common.all_pages") },
          { value: "range", label: t("tools_dialog.common.custom_range") },
        ]}
      />
      {mode === "range" && (
        <TextField
          value={range}
          onChange={setRange}
          ariaLabel={t("tools_dialog.export.range_aria")}
          placeholder={t("tools_dialog.common.range_placeholder")}
        />
      )}
      <div>
        <span className="mb-1.5 block text-xs font-medium text-muted-foreground">
          {t("tools_dialog.export.scale_label")}
        </span>
        <div className="flex gap-2" role="group" aria-label={t("tools_dialog.export.scale_label")}>
          {SCALES.map((value) => (
            <button
              key={value}
              type="button"
              aria-pressed={scale === value}
              onClick={() => setScale(value)}
              className="h-8 flex-1 rounded-md border border-border text-xs hover:bg-secondary aria-pressed:border-primary aria-pressed:bg-primary aria-pressed:text-primary-foreground"
            >
              {value}x
            </button>
          ))}
        </div>
      </div>
      <OutputFolderField
        value={folder}
        onChange={setFolder}
        placeholder={t("tools_dialog.common.no_folder_short")}
        disabled={busy}
      />
      {busy && total > 0 && (
        <div aria-live="polite">
          <progress className="h-1.5 w-full accent-primary" value={done} max={total} />
          <p className="mt-1 text-xs text-muted-foreground">{t("tools_dialog.export.progress", { done, total })}</p>
        </div>
      )}
      <ErrorNote text={error} />
      {success && <SuccessNote text={t("tools_dialog.export.success")} />}
    </ToolDialog>
  );
}
