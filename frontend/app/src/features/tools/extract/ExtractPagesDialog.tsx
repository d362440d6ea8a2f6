import { FileOutput } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import * as native from "../../../bridge/commands";
import { DialogActions } from "../../../components/tools/DialogActions";
import { SourceLine, TextField } from "../../../components/tools/fields";
import { ErrorNote, SuccessNote } from "../../../components/tools/notes";
import { defaultOutputName } from "../../../components/tools/outputNames";
import { parseStrictPageRanges } from "../../../components/tools/pageRanges";
import { pickSavePath } from "../../../components/tools/pickers";
import { reloadWrittenTabs } from "../../../components/tools/reload";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useAppStore } from "../../../state/appStore";
import { useToolRun } from "../../../components/tools/useToolRun";

type Mode = "pick" | "range";

const modeButton = (active: boolean) =>
  `h-7 flex-1 rounded-md text-xs ${active ? "bg-primary text-primary-foreground" : "border border-border hover:bg-secondary"}`;

/** Created on each opening: it starts empty. */
export function ExtractPagesDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  const pageCount = useAppStore((s) => s.pdfInfo?.page_count ?? 0);
  const [mode, setMode] = useState<Mode>("pick");
  const [picked, setPicked] = useState<Set<number>>(() => new Set());
  const [range, setRange] = useState("");
  const run = useToolRun<true>();
  const { busy, error } = run;
  const success = run.result !== null;

  const selection: number[] | null =
    mode === "pick"
      ? picked.size > 0
        ? [...picked].sort((a, b) => a - b)
        : null
      : parseStrictPageRanges(range, pageCount);

  const toggle = (index: number) =>
    setPicked((old) => {
      const next = new Set(old);
      if (next.has(index)) next.delete(index);
      else next.add(index);
      return next;
    });

  const submit = async () => {
    const path = useAppStore.getState().currentFile;
    if (!path) return;
    if (!selection || selection.length === 0) {
      run.setError(t("tools_dialog.extract.min_one_page"));
      return;
    }
    let outputPath: string | null;
    try {
      outputPath = await pickSavePath(
        t("tools_dialog.extract.save_title"),
        defaultOutputName("tools_dialog.extract.save_default", path),
      );
    } catch (e) {
      run.fail(e);
      return;
    }
    if (!outputPath) return;
    const target = outputPath;
    let written = target;
    const done = await run.start(async () => {
      written = await native.extractPages({ path, pages: selection, outputPath: target });
      return true;
    });
    if (done) await reloadWrittenTabs([target, written]).catch(run.fail);
  };

  const count = selection?.length ?? 0;
  return (
    <ToolDialog
      open={open}
      onRequestClose={onClose}
      title={t("tools_dialog.extract.title")}
      icon={<FileOutput size={16} aria-hidden="true" />}
      width="max-w-[32rem]"
      footer={
        <DialogActions
          busy={busy}
          done={success}
          submitLabel={t("tools_dialog.extract.submit")}
          busyLabel={t("tools_dialog.extract.extracting")}
          canSubmit={currentFile !== null && count > 0}
          onSubmit={() => void submit()}
          onDismiss={onClose}
        />
      }
    >
      <SourceLine path={currentFile} />
      <div className="flex gap-2">
        <button
          type="button"
          aria-pressed={mode === "pick"}
          className={modeButton(mode === "pick")}
          onClick={() => setMode("pick")}
        >
          {t("tools_dialog.extract.mode_pick")}
        </button>
        <button
          type="button"
          aria-pressed={mode === "range"}
          className={modeButton(mode === "range")}
          onClick={() => setMode("range")}
        >
          {t("tools_dialog.extract.mode_range")}
        </button>
      </div>
      {mode === "pick" ? (
        <div>
          <div className="mb-2 flex items-center justify-between text-xs">
            <span className="font-medium text-muted-foreground">
              {t("tools_dialog.extract.pages_count", { selected: picked.size, total: pageCount })}
            </span>
            <span className="flex gap-3">
              <button
                type="button"
                className="text-primary-emphasis hover:underline"
                onClick={() => setPicked(new Set(Array.from({ length: pageCount }, (_, i) => i)))}
              >
                {t("tools_dialog.extract.select_all")}
              </button>
              <button
                type="button"
                className="text-primary-emphasis hover:underline"
                onClick={() => setPicked(new Set())}
              >
                {t("tools_dialog.extract.select_none")}
              </button>
            </span>
          </div>
          <div className="grid max-h-48 grid-cols-8 gap-1.5 overflow-y-auto">
            {Array.from({ length: pageCount }, (_, i) => (
              <button
                key={i}
                type="button"
                aria-pressed={picked.has(i)}
                onClick={() => toggle(i)}
                className="h-8 rounded-md border border-border text-xs tabular-nums hover:bg-secondary aria-pressed:border-primary aria-pressed:bg-primary aria-pressed:text-primary-foreground"
              >
                {i + 1}
              </button>
            ))}
          </div>
        </div>
      ) : (
        <TextField
          label={t("tools_dialog.extract.range_label")}
          value={range}
          onChange={setRange}
          placeholder={t("tools_dialog.extract.range_placeholder")}
          hint={t("tools_dialog.extract.range_hint")}
        />
      )}
      <p className="text-xs text-muted-foreground" aria-live="polite">
        {count > 0
          ? t("tools_dialog.extract.summary", {
              count,
              unit: t(count === 1 ? "tools_dialog.extract.page_one" : "tools_dialog.extract.page_many"),
            })
          : t("tools_dialog.extract.no_pages")}
      </p>
      <ErrorNote text={error} />
      {success && <SuccessNote text={t("tools_dialog.extract.success")} />}
    </ToolDialog>
  );
}
