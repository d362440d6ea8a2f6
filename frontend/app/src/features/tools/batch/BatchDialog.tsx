import { Layers } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { BatchOperation, BatchProgress } from "../../../bridge/commands";
import { DialogActions } from "../../../components/tools/DialogActions";
import { OutputFolderField, PasswordField, TextField } from "../../../components/tools/fields";
import { FileList } from "../../../components/tools/FileList";
import { invokeWithSlowNotice } from "../../../components/tools/invoke";
import { ErrorNote, SlowNotice, SuccessNote } from "../../../components/tools/notes";
import { PDF_FILTER } from "../../../components/tools/pickers";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useToolRun } from "../../../components/tools/useToolRun";
import { t as translate } from "../../../i18n";
import { fileName } from "../../../state/appStore";
import { BATCH_DEGREES, BATCH_OPERATIONS, BATCH_SLOW_MS, batchParams, canStartBatch } from "./batch";

const choice = (chosen: boolean) =>
  `h-8 rounded-md border px-3 text-[13px] ${
    chosen ? "border-primary bg-primary/10 font-medium text-primary-emphasis" : "border-border hover:bg-secondary"
  }`;

const defaultWatermark = () => translate("tools_dialog.watermark.default_text");

export function BatchDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const [files, setFiles] = useState<string[]>([]);
  const [operation, setOperation] = useState<BatchOperation>("compress");
  const [outputDir, setOutputDir] = useState("");
  const [degrees, setDegrees] = useState(90);
  const [userPassword, setUserPassword] = useState("");
  const [ownerPassword, setOwnerPassword] = useState("");
  const [watermarkText, setWatermarkText] = useState(defaultWatermark);
  const [slow, setSlow] = useState(false);
  const [total, setTotal] = useState(0);
  const run = useToolRun<string[], BatchProgress>({ progressEvent: "batch-progress" });
  const { busy, error, result, progress } = run;
  const settings = { degrees, userPassword, ownerPassword, watermarkText };
  const success = result !== null;

  const close = () => {
    if (busy) return;
    setFiles([]);
    setOperation("compress");
    setOutputDir("");
    setDegrees(90);
    setUserPassword("");
    setOwnerPassword("");
    setWatermarkText(defaultWatermark());
    setSlow(false);
    setTotal(0);
    run.reset();
    onClose();
  };

  const submit = async () => {
    if (!canStartBatch(files, outputDir, operation, settings, busy)) return;
    setSlow(false);
    setTotal(files.length);
    const args = { files, operation, outputDir, params: batchParams(operation, settings) };
    await run.start(() => invokeWithSlowNotice<string[]>("batch_process", args, BATCH_SLOW_MS, () => setSlow(true)));
    setSlow(false);
  };

  // Until the first event the bar counts from 0 of the files sent.
  const done = progress?.current ?? 0;
  const shownTotal = progress?.total ?? total;
  const currentFile = progress?.file ?? "";
  return (
    <ToolDialog
      open={open}
      onRequestClose={close}
      title={t("tools_dialog.batch.title")}
      icon={<Layers size={16} aria-hidden="true" />}
      width="max-w-[40rem]"
      footer={
        <DialogActions
          busy={busy}
          done={success}
          hideSubmit={success}
          submitLabel={t("tools_dialog.batch.submit")}
          busyLabel={t("tools_dialog.batch.processing")}
          canSubmit={canStartBatch(files, outputDir, operation, settings, busy)}
          onSubmit={() => void submit()}
          onDismiss={close}
        />
      }
    >
      <FileList
        files={files}
        onChange={setFiles}
        filters={[PDF_FILTER]}
        reorder={false}
        disabled={busy}
        emptyText={t("tools_dialog.batch.empty")}
        emptyHint={t("tools_dialog.batch.empty_hint")}
      />
      <fieldset>
        <legend className="mb-1.5 block text-xs font-medium text-muted-foreground">
          {t("tools_dialog.batch.operation")}
        </legend>
        <div className="grid grid-cols-2 gap-2">
          {BATCH_OPERATIONS.map((op) => (
            <button
              key={op}
              type="button"
              aria-pressed={operation === op}
              disabled={busy}
              className={choice(operation === op)}
              onClick={() => setOperation(op)}
            >
              {t(`tools_dialog.batch.op_${op}`)}
            </button>
          ))}
        </div>
      </fieldset>
      {operation === "rotate" && (
        <fieldset>
          <legend className="mb-1.5 block text-xs font-medium text-muted-foreground">
            {t("tools_dialog.batch.rotation_degrees")}
          </legend>
          <div className="flex gap-2">
            {BATCH_DEGREES.map((d) => (
              <button
                key={d}
                type="button"
                aria-pressed={degrees === d}
                disabled={busy}
                className={choice(degrees === d)}
                onClick={() => setDegrees(d)}
              >
                {`${d}°`}
              </button>
            ))}
          </div>
        </fieldset>
      )}
      {operation === "password" && (
        <>
          <PasswordField
            label={t("tools_dialog.batch.user_password")}
            value={userPassword}
            onChange={setUserPassword}
            placeholder={t("tools_dialog.batch.user_password_hint")}
          />
          <PasswordField
            label={t("tools_dialog.batch.owner_password")}
            value={ownerPassword}
            onChange={setOwnerPassword}
            placeholder={t("tools_dialog.batch.owner_password_hint")}
          />
        </>
      )}
      {operation === "watermark" && (
        <TextField
          label={t("tools_dialog.batch.watermark_text")}
          value={watermarkText}
          onChange={setWatermarkText}
          placeholder={t("tools_dialog.batch.watermark_placeholder")}
        />
      )}
      <OutputFolderField
        value={outputDir || null}
        onChange={setOutputDir}
        placeholder={t("tools_dialog.common.no_folder_short")}
        disabled={busy}
      />
      {busy && slow && <SlowNotice text={t("tools_dialog.batch.still_running")} />}
      {busy && shownTotal > 0 && (
        <div className="space-y-1.5" role="status" aria-live="polite">
          <div className="h-1.5 overflow-hidden rounded-full bg-secondary">
            <div
              className="h-full bg-primary transition-[width]"
              style={{ width: `${Math.min(100, (done / shownTotal) * 100)}%` }}
            />
          </div>
          <p className="flex justify-between gap-2 text-[11px] text-muted-foreground">
            <span className="tabular-nums">{t("tools_dialog.batch.progress", { done, total: shownTotal })}</span>
            {currentFile && <span className="truncate">{fileName(currentFile)}</span>}
          </p>
        </div>
      )}
      {success && <SuccessNote text={t("tools_dialog.batch.success", { count: result.length })} />}
      <ErrorNote text={error} />
    </ToolDialog>
  );
}
