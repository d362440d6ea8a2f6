import { Merge } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import * as native from "../../../bridge/commands";
import { DialogActions } from "../../../components/tools/DialogActions";
import { FileList } from "../../../components/tools/FileList";
import { ErrorNote } from "../../../components/tools/notes";
import { MERGE_DEFAULT_NAME } from "../../../components/tools/outputNames";
import { pickSavePath, PDF_FILTER } from "../../../components/tools/pickers";
import { reloadWrittenTabs } from "../../../components/tools/reload";
import { OpenResultNote } from "../../../components/tools/progress";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useAppStore } from "../../../state/appStore";
import { useToolRun } from "../../../components/tools/useToolRun";

export function MergeDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const openFileFromPath = useAppStore((s) => s.openFileFromPath);
  const [files, setFiles] = useState<string[]>([]);
  const run = useToolRun<string>();
  const { busy, error, result } = run;

  const close = () => {
    if (busy) return;
    setFiles([]);
    run.reset();
    onClose();
  };

  const submit = async () => {
    run.setError(null);
    let outputPath: string | null;
    try {
      outputPath = await pickSavePath(t("tools_dialog.merge.save_title"), MERGE_DEFAULT_NAME);
    } catch (e) {
      run.fail(e);
      return;
    }
    if (!outputPath) return;
    const target = outputPath;
    let written = target;
    // The previous success stays shown while the next merge runs.
    const done = await run.start(
      async () => {
        written = await native.mergePdfs({ paths: files, outputPath: target });
        return target;
      },
      { keepResult: true },
    );
    if (done) await reloadWrittenTabs([target, written]).catch(run.fail);
  };

  return (
    <ToolDialog
      open={open}
      onRequestClose={close}
      title={t("tools_dialog.merge.title")}
      icon={<Merge size={16} aria-hidden="true" />}
      footer={
        <DialogActions
          busy={busy}
          submitLabel={t("tools_dialog.merge.submit")}
          busyLabel={t("tools_dialog.merge.merging")}
          canSubmit={files.length >= 2}
          onSubmit={() => void submit()}
          onDismiss={close}
        />
      }
    >
      <FileList
        files={files}
        onChange={setFiles}
        filters={[PDF_FILTER]}
        reorder
        disabled={busy}
        emptyText={t("tools_dialog.merge.empty")}
        emptyHint={t("tools_dialog.merge.empty_hint")}
      />
      <ErrorNote text={error} />
      {result && (
        <OpenResultNote
          text={t("tools_dialog.merge.success")}
          openLabel={t("tools_dialog.merge.open_file")}
          keepLabel={t("tools_dialog.merge.keep_closed")}
          onOpen={() => {
            const path = result;
            close();
            void openFileFromPath(path);
          }}
          onKeep={() => run.setResult(null)}
        />
      )}
    </ToolDialog>
  );
}
