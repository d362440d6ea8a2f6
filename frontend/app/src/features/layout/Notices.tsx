import { useTranslation } from "react-i18next";
import { useAppStore } from "../../state/appStore";
import { dismissSavingNotice, useSavingNotice } from "../saving/savingNotice";

function Notice({
  title,
  text,
  onDismiss,
  polite,
}: {
  title?: string;
  text: string;
  onDismiss: () => void;
  polite: boolean;
}) {
  const { t } = useTranslation();
  return (
    <div
      role={polite ? "status" : undefined}
      aria-live={polite ? "polite" : undefined}
      className="pointer-events-auto w-full max-w-[24rem] rounded-lg border border-border bg-popover p-4 text-popover-foreground shadow-xl"
    >
      {title && <p className="text-sm font-semibold">{title}</p>}
      <p className="selectable mt-1 text-xs break-words text-muted-foreground">{text}</p>
      <div className="mt-3 flex justify-end">
        <button
          type="button"
          onClick={onDismiss}
          className="h-7 rounded-md border border-border px-2.5 text-xs hover:bg-secondary"
        >
          {t("app.share_error_dismiss")}
        </button>
      </div>
    </div>
  );
}

/** The global notices, bottom right: shared-link error, text-edit hint, a save's notice and the store's error. */
export function Notices({
  shareError,
  onDismissShareError,
  textEditHint,
  onDismissTextEditHint,
}: {
  shareError: string | null;
  onDismissShareError: () => void;
  textEditHint: boolean;
  onDismissTextEditHint: () => void;
}) {
  const { t } = useTranslation();
  const error = useAppStore((s) => s.error);
  const clearError = useAppStore((s) => s.clearError);
  const savingNotice = useSavingNotice();
  if (!shareError && !textEditHint && !error && !savingNotice) return null;
  return (
    <div className="pointer-events-none fixed right-4 bottom-4 z-50 flex w-[24rem] max-w-[calc(100vw-2rem)] flex-col items-end gap-2">
      {shareError && (
        <Notice title={t("app.share_error_title")} text={shareError} onDismiss={onDismissShareError} polite={false} />
      )}
      {textEditHint && <Notice text={t("app.text_edit_shortcut_hint")} onDismiss={onDismissTextEditHint} polite />}
      {savingNotice && (
        <Notice title={t("app.save_notice_title")} text={savingNotice} onDismiss={dismissSavingNotice} polite />
      )}
      {error && <Notice title={t("common.error")} text={error} onDismiss={clearError} polite />}
    </div>
  );
}
