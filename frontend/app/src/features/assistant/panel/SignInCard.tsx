// What a host shows instead of the panel while nobody is signed in.
import { LogIn } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../../state/appStore";
import { describeError } from "../../../state/describeError";

export function SignInCard({ hint }: { hint: string }) {
  const { t } = useTranslation();
  const pending = useAppStore((s) => s.loginPending);
  return (
    <div className="ai-sign-in flex h-full flex-col items-center justify-center gap-3 p-6 text-center">
      <p className="text-[13px] text-muted-foreground">{t(hint)}</p>
      <button
        type="button"
        disabled={pending}
        className="flex items-center gap-1.5 rounded-md bg-primary px-3 py-1.5 text-[12px] font-medium text-primary-foreground disabled:opacity-50"
        onClick={() => {
          useAppStore
            .getState()
            .login()
            .catch((error: unknown) => useAppStore.getState().setError(describeError(error)));
        }}
      >
        <LogIn size={14} aria-hidden="true" />
        {t("ai.login_button")}
      </button>
    </div>
  );
}
