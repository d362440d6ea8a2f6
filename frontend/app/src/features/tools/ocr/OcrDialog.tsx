// Makes the open document searchable: checks that the OCR engine can be found, lets the user pick
// the language and whether to write over the document, runs the recognition with its page-by-page
// progress, and offers to open the result. Mounted only while open, so every opening is fresh.
import { AlertTriangle, ScanText } from "lucide-react";
import { useEffect, useId, useState } from "react";
import { useTranslation } from "react-i18next";
import * as native from "../../../bridge/commands";
import type { OcrProgress, OcrResult } from "../../../bridge/commands";
import { primaryButton, secondaryButton } from "../../../components/tools/DialogActions";
import { ErrorNote, SlowNotice, Spinner } from "../../../components/tools/notes";
import { defaultOutputName } from "../../../components/tools/outputNames";
import { pickSavePath } from "../../../components/tools/pickers";
import { reloadWrittenTabs } from "../../../components/tools/reload";
import { CurrentFileCard, ProgressBar } from "../../../components/tools/progress";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useToolRun } from "../../../components/tools/useToolRun";
import { describeError } from "../../../state/describeError";
import { useAppStore } from "../../../state/appStore";
import type { DialogProps } from "../../actions/types";
import { OCR_LANGUAGES, OCR_SLOW_MS, ocrPercent } from "./ocr";

export function OcrDialog({ open, onClose }: DialogProps) {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  const pageCount = useAppStore((s) => s.pdfInfo?.page_count ?? 0);
  const openFileFromPath = useAppStore((s) => s.openFileFromPath);
  const [language, setLanguage] = useState("ita");
  const [replaceOriginal, setReplaceOriginal] = useState(false);
  const [engineMissing, setEngineMissing] = useState<string | null>(null);
  const run = useToolRun<OcrResult, OcrProgress>({ slowMs: OCR_SLOW_MS, progressEvent: "ocr-progress" });
  const { busy, slow, error, result, progress } = run;
  const languageId = useId();

  useEffect(() => {
    let live = true;
    native.ocrCheckTesseract().then(
      () => {},
      (e) => live && setEngineMissing(describeError(e)),
    );
    return () => {
      live = false;
    };
  }, []);

  const close = () => {
    if (busy) return;
    run.reset();
    onClose();
  };

  const submit = async () => {
    const path = useAppStore.getState().currentFile;
    if (!path) return;
    run.reset();
    let outputPath: string | null = path;
    if (!replaceOriginal) {
      try {
        outputPath = await pickSavePath(
          t("tools_dialog.ocr.save_title"),
          defaultOutputName("tools_dialog.ocr.save_default", path),
        );
      } catch (e) {
        run.fail(e);
        return;
      }
    }
    if (!outputPath) return;
    const target = outputPath;
    const done = await run.start(() => native.ocrPdf({ path, outputPath: target, language }));
    // A recognition written over an open document (the source itself or another tab) shows there.
    if (done) await reloadWrittenTabs([target, done.output_path]).catch(run.fail);
  };

  const openResult = () => {
    const path = result?.output_path;
    if (!path) return;
    close();
    void openFileFromPath(path);
  };

  const disabledInputs = engineMissing !== null;
  const percent = progress ? ocrPercent(progress) : 0;
  return (
    <ToolDialog
      open={open}
      onRequestClose={close}
      title={t("tools_dialog.ocr.title")}
      icon={<ScanText size={16} aria-hidden="true" />}
      footer={
        <>
          <button type="button" className={secondaryButton} disabled={busy} onClick={close}>
            {t(result ? "tools_dialog.common.close" : "tools_dialog.common.cancel")}
          </button>
          {result ? (
            <button type="button" className={primaryButton} onClick={openResult}>
              {t("tools_dialog.ocr.open_result")}
            </button>
          ) : (
            <button
              type="button"
              className={primaryButton}
              disabled={currentFile === null || busy || disabledInputs}
              onClick={() => void submit()}
            >
              {busy && <Spinner />}
              {t(busy ? "tools_dialog.ocr.processing" : "tools_dialog.ocr.submit")}
            </button>
          )}
        </>
      }
    >
      {engineMissing !== null && (
        <div
          role="alert"
          className="flex items-start gap-2 rounded-md border border-destructive/40 bg-destructive/10 px-3 py-2.5 text-destructive"
        >
          <AlertTriangle size={16} className="mt-px shrink-0" aria-hidden="true" />
          <div>
            <p className="text-[13px] font-medium">{t("tools_dialog.ocr.engine_missing_title")}</p>
            <p className="text-xs">{t("tools_dialog.ocr.engine_missing_desc")}</p>
          </div>
        </div>
      )}
      {!result && currentFile && (
        <CurrentFileCard
          path={currentFile}
          detail={
            <>
              {pageCount} {t(pageCount === 1 ? "tools_dialog.ocr.page_one" : "tools_dialog.ocr.page_many")}
            </>
          }
        />
      )}
      {!busy && !result && (
        <div className="space-y-3">
          <div>
            <label htmlFor={languageId} className="mb-1.5 block text-xs font-medium text-muted-foreground">
              {t("tools_dialog.ocr.doc_language")}
            </label>
            <select
              id={languageId}
              value={language}
              disabled={disabledInputs}
              onChange={(e) => setLanguage(e.target.value)}
              className="h-8 w-full rounded-md border border-input bg-background px-2 text-[13px] outline-none focus:border-ring disabled:opacity-50"
            >
              {OCR_LANGUAGES.map((l) => (
                <option key={l.value} value={l.value}>
                  {l.label}
                </option>
              ))}
            </select>
          </div>
          <label className="flex cursor-pointer items-center gap-2 has-disabled:cursor-default has-disabled:opacity-50">
            <input
              type="checkbox"
              checked={replaceOriginal}
              disabled={disabledInputs}
              onChange={(e) => setReplaceOriginal(e.target.checked)}
              className="accent-primary"
            />
            <span>{t("tools_dialog.ocr.replace_original")}</span>
          </label>
        </div>
      )}
      {busy && progress && (
        <div className="space-y-1.5">
          <div className="flex items-center gap-2">
            <Spinner />
            <p role="status" aria-live="polite" className="flex-1 text-xs">
              {t("tools_dialog.ocr.page_progress", { current: progress.current_page, total: progress.total_pages })}
            </p>
            <span className="text-xs tabular-nums">{percent}%</span>
          </div>
          <p className="truncate text-[11px] text-muted-foreground" title={progress.status}>
            {progress.status}
          </p>
          <ProgressBar percent={percent} />
        </div>
      )}
      {busy && !progress && (
        <div className="flex flex-col items-center gap-2 py-3">
          <Spinner size={28} />
          <p role="status" aria-live="polite" className="text-xs text-muted-foreground">
            {t("tools_dialog.ocr.starting")}
          </p>
        </div>
      )}
      {busy && slow && <SlowNotice text={t("tools_dialog.ocr.still_running")} />}
      {result && (
        <div role="status" className="rounded-md border border-success/40 bg-success/10 px-3 py-2.5 text-success">
          <p className="text-[13px] font-medium">{t("tools_dialog.ocr.completed")}</p>
          <p className="text-xs">
            {t(
              result.pages_processed === 1
                ? "tools_dialog.ocr.completed_desc_one"
                : "tools_dialog.ocr.completed_desc_many",
              { count: result.pages_processed },
            )}
          </p>
        </div>
      )}
      <ErrorNote text={error} />
    </ToolDialog>
  );
}
