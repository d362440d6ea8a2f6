// The sign-in card: who is signed in with a sign-out button, or the hint, the sign-in button
// (a waiting ring and a cancel link while the browser sign-in is pending) and the last error.
import { useTranslation } from "react-i18next";
import { emailOf, useAuthControls } from "./useAuthControls";

export function SignInPanel({ hintKey }: { hintKey: string }) {
  const { t } = useTranslation();
  const { user, pending, error, startLogin, signOut, cancelPending } = useAuthControls();
  if (user) {
    return (
      <div className="flex flex-col items-start gap-3" data-sign-in-panel="signed-in">
        <p className="text-[13px] text-foreground">{t("auth.signed_in_as", { email: emailOf(user) })}</p>
        <button
          type="button"
          onClick={() => void signOut()}
          className="h-8 rounded-md border border-border px-3 text-[12px] text-foreground hover:bg-secondary"
        >
          {t("auth.sign_out")}
        </button>
      </div>
    );
  }
  return (
    <div className="flex flex-col items-start gap-3" data-sign-in-panel={pending ? "pending" : "signed-out"}>
      <p className="text-[12px] text-muted-foreground">{t(hintKey)}</p>
      {pending ? (
        <div className="flex items-center gap-2" role="status">
          <span
            aria-hidden="true"
            className="size-4 animate-spin rounded-full border-2 border-primary border-t-transparent"
          />
          <span className="text-[12px] text-muted-foreground">{t("ai.login_pending")}</span>
          <button type="button" onClick={cancelPending} className="text-[11px] text-muted-foreground underline">
            {t("ai.cancel")}
          </button>
        </div>
      ) : (
        <button
          type="button"
          onClick={() => void startLogin()}
          className="h-8 rounded-md bg-primary px-3 text-[12px] font-medium text-primary-foreground hover:bg-primary/90"
        >
          {t("ai.login_button")}
        </button>
      )}
      {error && (
        <p role="alert" className="text-[12px] text-destructive">
          {error}
        </p>
      )}
    </div>
  );
}
