// The ordered list of input files of merge (and later images to PDF and batch): "Aggiungi file"
// appends every picked path not yet listed; each row can be removed and, where the order is the
// output's, moved up or down.
import { ArrowDown, ArrowUp, FileText, Plus, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { DialogFilter } from "../../bridge/plugins";
import { fileName } from "../../state/appStore";
import { IconButton } from "../IconButton";
import { pickFiles } from "./pickers";

/** `files` with every path of `added` that it does not hold yet appended, in order. */
export function appendNew(files: string[], added: string[]): string[] {
  const next = [...files];
  for (const path of added) if (!next.includes(path)) next.push(path);
  return next;
}

/** `files` with rows i and j swapped (unchanged when either is outside the list). */
export function swapRows(files: string[], i: number, j: number): string[] {
  if (i < 0 || j < 0 || i >= files.length || j >= files.length) return files;
  const next = [...files];
  [next[i], next[j]] = [next[j]!, next[i]!];
  return next;
}

export function FileList({
  files,
  onChange,
  filters,
  reorder,
  emptyText,
  emptyHint,
  disabled,
  addLabel,
}: {
  files: string[];
  onChange: (files: string[]) => void;
  filters: DialogFilter[];
  reorder: boolean;
  emptyText: string;
  emptyHint?: string;
  disabled?: boolean;
  /** The add button's own text, where it is not "Aggiungi file". */
  addLabel?: string;
}) {
  const { t } = useTranslation();
  const add = () =>
    void pickFiles(filters).then(
      (picked) => picked.length > 0 && onChange(appendNew(files, picked)),
      () => {},
    );
  return (
    <div className="space-y-2">
      <button
        type="button"
        disabled={disabled}
        onClick={add}
        className="flex h-8 w-full items-center justify-center gap-2 rounded-md border border-border text-[13px] hover:bg-secondary disabled:opacity-50"
      >
        <Plus size={14} aria-hidden="true" />
        {addLabel ?? t("tools_dialog.common.add_files")}
      </button>
      {files.length === 0 ? (
        <div className="rounded-md border border-dashed border-border px-3 py-6 text-center">
          <p className="text-xs">{emptyText}</p>
          {emptyHint && <p className="mt-1 text-[11px] text-muted-foreground">{emptyHint}</p>}
        </div>
      ) : (
        <ol className="max-h-56 space-y-1 overflow-y-auto" aria-label={t("tools_dialog.common.file")}>
          {files.map((path, i) => (
            <li key={path} className="flex items-center gap-2 rounded-md border border-border bg-background px-2 py-1">
              <FileText size={14} className="shrink-0 text-muted-foreground" aria-hidden="true" />
              <span className="min-w-0 flex-1 truncate text-xs" title={path}>
                {fileName(path)}
              </span>
              {reorder && (
                <>
                  <IconButton
                    look="toolbar"
                    label={t("tools_dialog.common.move_up")}
                    disabled={disabled || i === 0}
                    onClick={() => onChange(swapRows(files, i, i - 1))}
                  >
                    <ArrowUp size={13} aria-hidden="true" />
                  </IconButton>
                  <IconButton
                    look="toolbar"
                    label={t("tools_dialog.common.move_down")}
                    disabled={disabled || i === files.length - 1}
                    onClick={() => onChange(swapRows(files, i, i + 1))}
                  >
                    <ArrowDown size={13} aria-hidden="true" />
                  </IconButton>
                </>
              )}
              <IconButton
                look="toolbar"
                label={t("tools_dialog.common.remove")}
                disabled={disabled}
                onClick={() => onChange(files.filter((_, k) => k !== i))}
              >
                <Trash2 size={13} aria-hidden="true" />
              </IconButton>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}
