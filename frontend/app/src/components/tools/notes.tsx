// The outcome lines of the tool dialogs: the error, the success note, the still-running notice
// and the busy indicator.
import { AlertTriangle, CheckCircle2, Loader2, XCircle } from "lucide-react";
import type { ReactNode } from "react";

export function ErrorNote({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p
      role="alert"
      className="selectable flex items-start gap-2 rounded-md border border-destructive/40 bg-destructive/10 px-3 py-2 text-xs break-words text-destructive"
    >
      <XCircle size={14} className="mt-px shrink-0" aria-hidden="true" />
      <span className="min-w-0 break-words">{text}</span>
    </p>
  );
}

export function SuccessNote({ text, children }: { text: string; children?: ReactNode }) {
  return (
    <div role="status" className="rounded-md border border-success/40 bg-success/10 px-3 py-2 text-xs text-success">
      <p className="flex items-center gap-2">
        <CheckCircle2 size={14} className="shrink-0" aria-hidden="true" />
        <span>{text}</span>
      </p>
      {children}
    </div>
  );
}

/** The amber note shown under the busy indicator while a long command is still running. */
export function SlowNotice({ text }: { text: string }) {
  return (
    <p
      role="status"
      aria-live="polite"
      className="flex items-start gap-2 rounded-md border border-warning/40 bg-warning/10 px-3 py-2 text-xs text-warning"
    >
      <AlertTriangle size={14} className="mt-px shrink-0" aria-hidden="true" />
      <span>{text}</span>
    </p>
  );
}

export function Spinner({ size = 14 }: { size?: number }) {
  return <Loader2 size={size} className="animate-spin" aria-hidden="true" />;
}
