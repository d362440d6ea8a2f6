// Converts the open document into a Word file chosen in the save dialog. The converter tells
// nothing while it runs, so the dialog shows timed steps and the seconds elapsed.
import { FileType } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import * as native from "../../../bridge/commands";
import { saveDialog } from "../../../bridge/plugins";
import { DialogActions } from "../../../components/tools/DialogActions";
import { ErrorNote, Spinner } from "../../../components/tools/notes";
import { fileStem } from "../../../components/tools/outputNames";
import { CurrentFileCard, ProgressBar } from "../../../components/tools/progress";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useToolRun } from "../../../components/tools/useToolRun";
import { useAppStore } from "../../../state/appStore";
import type { DialogProps } from "../../actions/types";
import { conversionPercent, conversionStepKey } from "./wordConversion";

export const DOCX_FILTER = { name: "Word DOCX", extensions: ["docx"] };

export function WordConversionDialog({ open, onClose }: DialogProps) {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  const run = useToolRun<true>();
  const { busy, error, result } = run;
  const [elapsed, setElapsed] = useState(0);

  useEffect(() => {
    if (!busy) return;
    const timer = window.setInterval(() => setElapsed((s) => s + 1), 1000);
    return () => window.clearInterval(timer);
  }, [busy]);

  const close = () => {
    if (busy) return;
    run.reset();
    onClose();
  };

  const submit = async () => {
    const path = useAppStore.getState().currentFile;
    if (!path) return;
    run.reset();
    let outputPath: unknown;
    try {
      outputPath = await saveDialog({
        title: t("tools_dialog.convert_docx.save_title"),
        defaultPath: `${fileStem(path)}.docx`,
        filters: [DOCX_FILTER],
      });
    } catch (e) {
      run.fail(e);
      return;
    }
    if (typeof outputPath !== "string" || outputPath === "") return;
    const target = outputPath;
    setElapsed(0);
    await run.start(async () => {
      await native.pdfToDocx({ path, outputPath: target });
      return true as const;
    });
  };

  const percent = conversionPercent(elapsed);
  return (
    <ToolDialog
      open={open}
      onRequestClose={close}
      title={t("tools_dialog.convert_docx.title")}
      icon={<FileType size={16} aria-hidden="true" />}
      footer={
        <DialogActions
          busy={busy}
          done={result !== null}
          hideSubmit={result !== null}
          submitLabel={t("tools_dialog.convert_docx.submit")}
          busyLabel={t("tools_dialog.convert_docx.converting")}
          canSubmit={currentFile !== null}
          onSubmit={() => void submit()}
          onDismiss={close}
        />
      }
    >
      {currentFile && <CurrentFileCard path={currentFile} detail={t("tools_dialog.convert_docx.will_convert")} />}
      {busy && (
        <div className="flex flex-col items-center gap-2 py-2">
          <Spinner size={24} />
          <p role="status" aria-live="polite" className="text-xs">
            {t(conversionStepKey(elapsed))}
          </p>
          <p className="text-[11px] text-muted-foreground tabular-nums">
            {t("tools_dialog.convert_docx.elapsed", { secs: elapsed })}
          </p>
          <ProgressBar percent={percent} smooth />
        </div>
      )}
      {result && (
        <div role="status" className="rounded-md border border-success/40 bg-success/10 px-3 py-2.5 text-success">
          <p className="text-[13px] font-medium">{t("tools_dialog.convert_docx.success_title")}</p>
          <p className="text-xs">{t("tools_dialog.convert_docx.success_desc")}</p>
        </div>
      )}
      <ErrorNote text={error} />
    </ToolDialog>
  );
}
