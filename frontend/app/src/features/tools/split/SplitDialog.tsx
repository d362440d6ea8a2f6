import { Scissors } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import * as native from "../../../bridge/commands";
import { DialogActions } from "../../../components/tools/DialogActions";
import {
  NumberStepper,
  OutputFolderField,
  RadioChoices,
  SourceLine,
  TextField,
} from "../../../components/tools/fields";
import { ErrorNote, SuccessNote } from "../../../components/tools/notes";
import { reloadWrittenTabs } from "../../../components/tools/reload";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useAppStore } from "../../../state/appStore";
import { useToolRun } from "../../../components/tools/useToolRun";

export type SplitMode = "individual" | "every-n" | "ranges";

/** The arguments of split_pdf: `everyN` only in "every-n", `ranges` only in "ranges". */
export function splitArgs(path: string, outputDir: string, mode: SplitMode, everyN: number, ranges: string) {
  return {
    path,
    outputDir,
    mode,
    ...(mode === "every-n" ? { everyN } : {}),
    ...(mode === "ranges" ? { ranges } : {}),
  };
}

export function SplitDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  const [mode, setMode] = useState<SplitMode>("individual");
  const [everyN, setEveryN] = useState(1);
  const [ranges, setRanges] = useState("");
  const [folder, setFolder] = useState<string | null>(null);
  const run = useToolRun<true>();
  const { busy, error } = run;
  const success = run.result !== null;

  const close = () => {
    if (busy) return;
    setMode("individual");
    setEveryN(1);
    setRanges("");
    setFolder(null);
    run.reset();
    onClose();
  };

  const submit = async () => {
    const path = useAppStore.getState().currentFile;
    if (!path || !folder) return;
    let parts: unknown = [];
    const done = await run.start(async () => {
      parts = await native.splitPdf(splitArgs(path, folder, mode, everyN, ranges));
      return true;
    });
    if (done) await reloadWrittenTabs(Array.isArray(parts) ? parts : []).catch(run.fail);
  };

  return (
    <ToolDialog
      open={open}
      onRequestClose={close}
      title={t("tools_dialog.split.title")}
      icon={<Scissors size={16} aria-hidden="true" />}
      footer={
        <DialogActions
          busy={busy}
          submitLabel={t("tools_dialog.split.submit")}
          busyLabel={t("tools_dialog.split.splitting")}
          canSubmit={currentFile !== null && folder !== null}
          onSubmit={() => void submit()}
          onDismiss={close}
        />
      }
    >
      <SourceLine path={currentFile} />
      <RadioChoices
        legend={t("tools_dialog.split.mode_label")}
        name="split-mode"
        value={mode}
        onChange={setMode}
        options={[
          { value: "individual", label: t("tools_dialog.split.mode_individual") },
          { value: "every-n", label: t("tools_dialog.split.mode_every_n") },
          { value: "ranges", label: t("tools_dialog.split.mode_ranges") },
        ]}
      />
      {mode === "every-n" && (
        <NumberStepper label={t("tools_dialog.split.pages_per_file")} value={everyN} onChange={setEveryN} />
      )}
      {mode === "ranges" && (
        <TextField
          label={t("tools_dialog.split.ranges_label")}
          value={ranges}
          onChange={setRanges}
          placeholder={t("common.page_range_placeholder")}
        />
      )}
      <OutputFolderField
        value={folder}
        onChange={setFolder}
        placeholder={t("tools_dialog.common.no_folder")}
        disabled={busy}
      />
      <ErrorNote text={error} />
      {success && <SuccessNote text={t("tools_dialog.split.success")} />}
    </ToolDialog>
  );
}
