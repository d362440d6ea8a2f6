import { Archive, ArrowDown } from "lucide-react";
import { useTranslation } from "react-i18next";
import { DialogActions } from "../../../components/tools/DialogActions";
import { formatFileSize } from "../../../components/tools/fileSize";
import { ErrorNote, SlowNotice, Spinner } from "../../../components/tools/notes";
import { defaultOutputName } from "../../../components/tools/outputNames";
import { pickSavePath } from "../../../components/tools/pickers";
import { reloadWrittenTabs } from "../../../components/tools/reload";
import { CurrentFileCard } from "../../../components/tools/progress";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useToolRun } from "../../../components/tools/useToolRun";
import { invoke } from "../../../bridge/bridge";
import { useAppStore } from "../../../state/appStore";

export const COMPRESS_SLOW_MS = 120_000;

/** The three result rows: original, compressed (never below 0) and the saving. */
export function compressionRows(original: number, saved: number) {
  const percent = original > 0 ? Math.round((saved / original) * 100) : 0;
  return {
    original: formatFileSize(original),
    compressed: formatFileSize(Math.max(0, original - saved)),
    savings: `${percent}% (${formatFileSize(saved)})`,
  };
}

export function CompressDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  const fileSize = useAppStore((s) => s.pdfInfo?.file_size ?? 0);
  const run = useToolRun<{ original: number; saved: number }>({ slowMs: COMPRESS_SLOW_MS });
  const { busy, slow, result, error } = run;

  const close = () => {
    if (busy) return;
    run.reset();
    onClose();
  };

  const submit = async () => {
    const { currentFile: path, pdfInfo } = useAppStore.getState();
    if (!path) return;
    const original = pdfInfo?.file_size ?? 0;
    run.reset();
    let outputPath: string | null;
    try {
      outputPath = await pickSavePath(
        t("tools_dialog.compress.save_title"),
        defaultOutputName("tools_dialog.compress.save_default", path),
      );
    } catch (e) {
      run.fail(e);
      return;
    }
    if (!outputPath) return;
    const target = outputPath;
    const done = await run.start(async () => {
      const saved = await invoke<number>("compress_pdf", { path, outputPath: target });
      return { original, saved: typeof saved === "number" && saved > 0 ? saved : 0 };
    });
    if (done) await reloadWrittenTabs([target]).catch(run.fail);
  };

  const rows = result ? compressionRows(result.original, result.saved) : null;
  return (
    <ToolDialog
      open={open}
      onRequestClose={close}
      title={t("tools_dialog.compress.title")}
      icon={<Archive size={16} aria-hidden="true" />}
      footer={
        <DialogActions
          busy={busy}
          done={result !== null}
          hideSubmit={result !== null}
          submitLabel={t("tools_dialog.compress.submit")}
          busyLabel={t("tools_dialog.compress.compressing")}
          canSubmit={currentFile !== null}
          onSubmit={() => void submit()}
          onDismiss={close}
        />
      }
    >
      {currentFile && (
        <CurrentFileCard
          path={currentFile}
          detail={t("tools_dialog.compress.current_size", { size: formatFileSize(fileSize) })}
        />
      )}
      {busy && (
        <div className="flex flex-col items-center gap-2 py-3">
          <Spinner size={28} />
          <p role="status" aria-live="polite" className="text-xs text-muted-foreground">
            {t("tools_dialog.compress.compressing")}
          </p>
          {slow && <SlowNotice text={t("tools_dialog.compress.still_running")} />}
        </div>
      )}
      {rows && (
        <dl
          className="space-y-1.5 rounded-md border border-success/40 bg-success/10 px-3 py-2.5 text-xs"
          aria-label={t("tools_dialog.compress.savings")}
        >
          <div className="flex justify-between">
            <dt>{t("tools_dialog.compress.original_size")}</dt>
            <dd className="tabular-nums">{rows.original}</dd>
          </div>
          <ArrowDown size={13} className="mx-auto text-muted-foreground" aria-hidden="true" />
          <div className="flex justify-between">
            <dt>{t("tools_dialog.compress.compressed_size")}</dt>
            <dd className="tabular-nums">{rows.compressed}</dd>
          </div>
          <div className="flex justify-between border-t border-success/30 pt-1.5 font-medium text-success">
            <dt>{t("tools_dialog.compress.savings")}</dt>
            <dd className="tabular-nums">{rows.savings}</dd>
          </div>
        </dl>
      )}
      <ErrorNote text={error} />
    </ToolDialog>
  );
}
