// The footer of a tool dialog: the dismiss button ("Annulla", or "Chiudi" once the work is done)
// and the submit button, which shows a spinner and the busy text while the command runs.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Spinner } from "./notes";

export const primaryButton =
  "flex h-8 items-center gap-2 rounded-md bg-primary px-3.5 text-[13px] font-medium text-primary-foreground hover:bg-primary/90 disabled:pointer-events-none disabled:opacity-50";
export const secondaryButton =
  "flex h-8 items-center gap-2 rounded-md border border-border px-3.5 text-[13px] hover:bg-secondary disabled:pointer-events-none disabled:opacity-50";

export function DialogActions({
  busy,
  done = false,
  hideSubmit = false,
  submitLabel,
  busyLabel,
  submitIcon,
  canSubmit,
  onSubmit,
  onDismiss,
  dismissDisabled = busy,
}: {
  busy: boolean;
  /** The work succeeded: the dismiss button reads "Chiudi". */
  done?: boolean;
  hideSubmit?: boolean;
  submitLabel: string;
  busyLabel: string;
  submitIcon?: ReactNode;
  canSubmit: boolean;
  onSubmit: () => void;
  onDismiss: () => void;
  dismissDisabled?: boolean;
}) {
  const { t } = useTranslation();
  return (
    <>
      <button type="button" className={secondaryButton} disabled={dismissDisabled} onClick={onDismiss}>
        {t(done ? "tools_dialog.common.close" : "tools_dialog.common.cancel")}
      </button>
      {!hideSubmit && (
        <button type="button" className={primaryButton} disabled={!canSubmit || busy} onClick={onSubmit}>
          {busy ? <Spinner /> : submitIcon}
          {busy ? busyLabel : submitLabel}
        </button>
      )}
    </>
  );
}
