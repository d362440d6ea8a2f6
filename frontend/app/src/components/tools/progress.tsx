// Pieces that several tool dialogs show around a run: the card of the file the tool works on,
// a determinate progress bar, and the success note that offers to open the written file.
import { FileText } from "lucide-react";
import type { ReactNode } from "react";
import { fileName } from "../../state/appStore";
import { primaryButton, secondaryButton } from "./DialogActions";
import { SuccessNote } from "./notes";

/** The open document's name with one line below it (its size, its page count, what happens). */
export function CurrentFileCard({ path, detail }: { path: string; detail: ReactNode }) {
  return (
    <div className="flex items-center gap-3 rounded-md border border-border bg-background px-3 py-2.5">
      <FileText size={18} className="shrink-0 text-muted-foreground" aria-hidden="true" />
      <div className="min-w-0">
        <p className="truncate text-[13px]" title={path}>
          {fileName(path)}
        </p>
        <p className="text-xs text-muted-foreground">{detail}</p>
      </div>
    </div>
  );
}

/** A bar from 0 to 100; `smooth` eases each step over a second (for estimated progress). */
export function ProgressBar({ percent, smooth = false }: { percent: number; smooth?: boolean }) {
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
      className="h-1.5 w-full overflow-hidden rounded-full bg-secondary"
    >
      <div
        className={
          smooth ? "h-full bg-primary transition-[width] duration-1000" : "h-full bg-primary transition-[width]"
        }
        style={{ width: `${percent}%` }}
      />
    </div>
  );
}

/** The success note of a tool that wrote a new PDF: open it, or keep it closed. */
export function OpenResultNote({
  text,
  openLabel,
  keepLabel,
  onOpen,
  onKeep,
}: {
  text: string;
  openLabel: string;
  keepLabel: string;
  onOpen: () => void;
  onKeep: () => void;
}) {
  return (
    <SuccessNote text={text}>
      <div className="mt-2 flex gap-2">
        <button type="button" className={primaryButton} onClick={onOpen}>
          {openLabel}
        </button>
        <button type="button" className={secondaryButton} onClick={onKeep}>
          {keepLabel}
        </button>
      </div>
    </SuccessNote>
  );
}
