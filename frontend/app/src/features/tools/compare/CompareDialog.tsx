import { ChevronLeft, ChevronRight, FileText, FolderOpen, GitCompareArrows } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { CompareProgress, CompareResult } from "../../../bridge/commands";
import { openDialog } from "../../../bridge/plugins";
import { primaryButton, secondaryButton } from "../../../components/tools/DialogActions";
import { CommandTimeoutError, invokeWithDeadline } from "../../../components/tools/invoke";
import { ErrorNote, Spinner } from "../../../components/tools/notes";
import { PDF_FILTER } from "../../../components/tools/pickers";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useToolRun } from "../../../components/tools/useToolRun";
import { fileName, useAppStore } from "../../../state/appStore";
import { compareSummary, progressFraction, progressLine } from "./compare";

export const COMPARE_DEADLINE_MS = 120_000;

const png = (base64: string) => `data:image/png;base64,${base64}`;

function FileRow({
  label,
  path,
  pickLabel,
  disabled,
  onPick,
}: {
  label: string;
  path: string;
  pickLabel: string;
  disabled: boolean;
  onPick: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div>
      <span className="mb-1.5 block text-xs font-medium text-muted-foreground">{label}</span>
      <div className="flex items-center gap-2">
        <div className="flex min-w-0 flex-1 items-center gap-2 rounded-md border border-border bg-background px-2.5 py-1.5">
          <FileText size={14} className="shrink-0 text-muted-foreground" aria-hidden="true" />
          <span className="truncate text-xs" title={path || undefined}>
            {path ? fileName(path) : t("tools_dialog.common.no_file_selected")}
          </span>
        </div>
        <button type="button" aria-label={pickLabel} disabled={disabled} className={secondaryButton} onClick={onPick}>
          <FolderOpen size={14} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}

export function CompareDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const [fileA, setFileA] = useState("");
  const [fileB, setFileB] = useState("");
  const [selected, setSelected] = useState(0);
  const run = useToolRun<CompareResult, CompareProgress>({ progressEvent: "compare-progress" });
  const { busy, error, result, progress } = run;

  const currentFile = useAppStore((s) => s.currentFile);
  // Each opening starts from the open document as file A and no file B.
  const [shownOpen, setShownOpen] = useState(false);
  if (open !== shownOpen) {
    setShownOpen(open);
    if (open) {
      setFileA(currentFile ?? "");
      setFileB("");
    }
  }

  const pick = (set: (path: string) => void) => () =>
    void openDialog({ title: t("tools_dialog.compare.pick_title"), filters: [PDF_FILTER], multiple: false }).then(
      (picked) => {
        const path = Array.isArray(picked) ? picked[0] : picked;
        if (typeof path === "string" && path !== "") set(path);
      },
      () => {},
    );

  const close = () => {
    if (busy) return;
    run.reset();
    setFileB("");
    setSelected(0);
    onClose();
  };

  const submit = async () => {
    if (!fileA || !fileB) return;
    setSelected(0);
    await run.start(async () => {
      try {
        return await invokeWithDeadline<CompareResult>(
          "compare_pdfs",
          { pathA: fileA, pathB: fileB },
          COMPARE_DEADLINE_MS,
        );
      } catch (e) {
        if (e instanceof CommandTimeoutError)
          throw new Error(t("tools_dialog.compare.timeout", { secs: e.timeoutMs / 1000 }), { cause: e });
        throw e;
      }
    });
  };

  const newCompare = () => {
    run.reset();
    setSelected(0);
  };

  if (result) {
    const entry = result.diffs[Math.min(selected, result.diffs.length - 1)];
    const count = result.diffs.length;
    const page = entry ? entry.page + 1 : 0;
    return (
      <ToolDialog
        open={open}
        onRequestClose={close}
        title={t("tools_dialog.compare.title")}
        icon={<GitCompareArrows size={16} aria-hidden="true" />}
        width="max-w-[64rem]"
        footer={
          <>
            <button type="button" className={secondaryButton} onClick={close}>
              {t("tools_dialog.common.close")}
            </button>
            <button type="button" className={primaryButton} onClick={newCompare}>
              {t("tools_dialog.compare.new_compare")}
            </button>
          </>
        }
      >
        <div className="flex items-center justify-between rounded-md border border-border bg-background px-3 py-2">
          <p role="status" className="text-[13px] font-medium">
            {compareSummary(result)}
          </p>
          {entry && (
            <span className="text-xs text-muted-foreground tabular-nums">
              {t("tools_dialog.compare.percent_diff", { percent: entry.diff_percentage.toFixed(1) })}
            </span>
          )}
        </div>
        {count >= 2 && (
          <div className="flex items-center justify-center gap-3">
            <button
              type="button"
              aria-label={t("tools_dialog.compare.prev_diff")}
              disabled={selected === 0}
              className={secondaryButton}
              onClick={() => setSelected((i) => Math.max(0, i - 1))}
            >
              <ChevronLeft size={14} aria-hidden="true" />
            </button>
            <span className="text-xs tabular-nums">
              {t("tools_dialog.compare.page_nav", { current: selected + 1, total: count })}
            </span>
            <button
              type="button"
              aria-label={t("tools_dialog.compare.next_diff")}
              disabled={selected >= count - 1}
              className={secondaryButton}
              onClick={() => setSelected((i) => Math.min(count - 1, i + 1))}
            >
              <ChevronRight size={14} aria-hidden="true" />
            </button>
          </div>
        )}
        {entry && (
          <div className="grid grid-cols-3 gap-3">
            {(
              [
                ["label_original", "alt_original", entry.image_a],
                ["label_diff", "alt_diff", entry.diff_image],
                ["label_modified", "alt_modified", entry.image_b],
              ] as const
            ).map(([caption, alt, image]) => (
              <figure key={caption} className="min-w-0">
                <figcaption className="mb-1 text-[11px] font-medium tracking-wide text-muted-foreground uppercase">
                  {t(`tools_dialog.compare.${caption}`)}
                </figcaption>
                <img
                  src={png(image)}
                  alt={t(`tools_dialog.compare.${alt}`, { page })}
                  className="w-full rounded border border-border bg-white"
                />
              </figure>
            ))}
          </div>
        )}
      </ToolDialog>
    );
  }

  return (
    <ToolDialog
      open={open}
      onRequestClose={close}
      title={t("tools_dialog.compare.title")}
      icon={<GitCompareArrows size={16} aria-hidden="true" />}
      width="max-w-[32rem]"
      footer={
        <>
          <button type="button" className={secondaryButton} disabled={busy} onClick={close}>
            {t("tools_dialog.common.cancel")}
          </button>
          <button
            type="button"
            className={primaryButton}
            disabled={!fileA || !fileB || busy}
            onClick={() => void submit()}
          >
            {busy && <Spinner />}
            {busy ? t("tools_dialog.compare.comparing_btn") : t("tools_dialog.compare.submit")}
          </button>
        </>
      }
    >
      <FileRow
        label={t("tools_dialog.compare.file_a")}
        path={fileA}
        pickLabel={t("tools_dialog.compare.pick_a")}
        disabled={busy}
        onPick={pick(setFileA)}
      />
      <FileRow
        label={t("tools_dialog.compare.file_b")}
        path={fileB}
        pickLabel={t("tools_dialog.compare.pick_b")}
        disabled={busy}
        onPick={pick(setFileB)}
      />
      {busy && (
        <div className="space-y-2" role="status" aria-live="polite">
          <p className="flex items-center gap-2 text-xs text-muted-foreground">
            <Spinner />
            <span>{progressLine(progress)}</span>
          </p>
          {progress && (
            <>
              <div className="h-1.5 overflow-hidden rounded-full bg-secondary">
                <div
                  className="h-full bg-primary transition-[width]"
                  style={{ width: `${progressFraction(progress) * 100}%` }}
                />
              </div>
              <p className="text-[11px] text-muted-foreground">
                {progress.remaining_secs > 0
                  ? t("tools_dialog.compare.remaining", { secs: progress.remaining_secs })
                  : t("tools_dialog.compare.almost_done")}
              </p>
            </>
          )}
        </div>
      )}
      <ErrorNote text={error} />
    </ToolDialog>
  );
}
