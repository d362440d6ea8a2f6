import { FileWarning, LockKeyhole } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { UnreadableReason } from "../../state/appStore";

/** The main area of a tab whose document cannot be shown: what is wrong with it, in place of pages. */
export function UnreadableDocument({ name, reason }: { name: string; reason: UnreadableReason }) {
  const { t } = useTranslation();
  const Icon = reason === "password_required" ? LockKeyhole : FileWarning;
  return (
    <div className="flex h-full min-w-0 flex-1 items-center justify-center p-8">
      <section
        role="alert"
        data-unreadable={reason}
        className="flex w-80 flex-col items-center gap-3 rounded-xl border border-border bg-card px-6 py-8 text-center shadow-lg"
      >
        <span className="flex size-12 items-center justify-center rounded-lg bg-amber-500/15 text-amber-600">
          <Icon size={24} aria-hidden="true" />
        </span>
        <h2 className="max-w-full truncate text-sm font-medium text-foreground" title={name}>
          {name}
        </h2>
        <p className="text-xs text-muted-foreground">{t(`errors.${reason}`)}</p>
      </section>
    </div>
  );
}
