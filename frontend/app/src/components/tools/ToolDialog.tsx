// The frame every tool dialog shares: a modal with a title, its content and a footer. Escape, a
// press on the overlay and the close button all ask `onRequestClose`; the dialog decides whether
// it closes (a busy one refuses).
import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";

export function ToolDialog({
  open,
  onRequestClose,
  title,
  icon,
  description,
  width = "max-w-[28rem]",
  children,
  footer,
}: {
  open: boolean;
  onRequestClose: () => void;
  title: string;
  icon?: ReactNode;
  /** A line under the title; also the dialog's accessible description. */
  description?: string;
  width?: string;
  children: ReactNode;
  footer?: ReactNode;
}) {
  const { t } = useTranslation();
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onRequestClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="quiva-overlay fixed inset-0 z-50" />
        <Dialog.Content
          className={`quiva-dialog fixed top-1/2 left-1/2 z-50 flex max-h-[calc(100vh-4rem)] w-[calc(100vw-2rem)] ${width} -translate-x-1/2 -translate-y-1/2 flex-col rounded-lg border border-border bg-popover text-popover-foreground shadow-2xl`}
        >
          <div className="flex items-start gap-2 px-5 pt-5">
            {icon && <span className="mt-0.5 text-primary-emphasis">{icon}</span>}
            <div className="min-w-0 flex-1">
              <Dialog.Title className="text-base font-semibold">{title}</Dialog.Title>
              {description ? (
                <Dialog.Description className="mt-1 text-xs text-muted-foreground">{description}</Dialog.Description>
              ) : (
                <Dialog.Description className="sr-only">{title}</Dialog.Description>
              )}
            </div>
            <button
              type="button"
              aria-label={t("tools_dialog.common.close")}
              onClick={onRequestClose}
              className="-mt-1 -mr-2 flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-secondary hover:text-foreground"
            >
              <X size={15} aria-hidden="true" />
            </button>
          </div>
          <div className="min-h-0 flex-1 space-y-4 overflow-y-auto px-5 py-4 text-[13px]">{children}</div>
          {footer && (
            <div className="flex items-center justify-end gap-2 border-t border-border px-5 py-3">{footer}</div>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
