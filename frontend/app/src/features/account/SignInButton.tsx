// The compact sign-in control of the title bar and the home screen: sign in, cancel the pending
// browser sign-in, or sign out. It shows no error text.
import { useTranslation } from "react-i18next";
import { WithTooltip } from "../../components/WithTooltip";
import { emailOf, useAuthControls } from "./useAuthControls";

const base = "h-7 shrink-0 rounded-md px-2.5 text-[12px] hover:bg-secondary";

export function SignInButton() {
  const { t } = useTranslation();
  const { user, pending, startLogin, signOut, cancelPending } = useAuthControls();
  if (pending) {
    return (
      <WithTooltip text={t("ai.login_pending")}>
        <button
          type="button"
          data-sign-in-button="pending"
          className={`${base} text-muted-foreground`}
          onClick={cancelPending}
        >
          {t("ai.cancel")}
        </button>
      </WithTooltip>
    );
  }
  if (user) {
    return (
      <WithTooltip text={emailOf(user)}>
        <button
          type="button"
          data-sign-in-button="signed-in"
          aria-label={t("auth.sign_out")}
          className={`${base} text-muted-foreground hover:text-foreground`}
          onClick={() => void signOut()}
        >
          {t("auth.sign_out")}
        </button>
      </WithTooltip>
    );
  }
  return (
    <button
      type="button"
      data-sign-in-button="signed-out"
      className={`${base} font-medium text-primary-emphasis`}
      onClick={() => void startLogin()}
    >
      {t("ai.login_button")}
    </button>
  );
}
