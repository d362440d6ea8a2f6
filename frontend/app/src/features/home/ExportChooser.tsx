// The home screen's export chooser: the exports of a document to pick before opening one.
import * as Dialog from "@radix-ui/react-dialog";
import { Image, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../state/appStore";
import { dispatchMenuCommand } from "../actions/events";
import type { DialogProps } from "../actions/types";
import { openThenAct } from "./openThenAct";

export function ExportChooser({ open, onClose }: DialogProps) {
  const { t } = useTranslation();
  // Only the export whose dialog exists; the document conversions arrive with their commands.
  const choose = () => {
    onClose();
    openThenAct(useAppStore, () => dispatchMenuCommand("export"));
  };
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="quiva-overlay fixed inset-0 z-50" />
        <Dialog.Content className="quiva-dialog fixed top-1/2 left-1/2 z-50 w-[420px] -translate-x-1/2 -translate-y-1/2 rounded-xl border border-border bg-popover p-5 text-popover-foreground shadow-2xl">
          <div className="mb-4 flex items-start justify-between">
            <div>
              <Dialog.Title className="text-[15px] font-semibold">{t("welcome.export_title")}</Dialog.Title>
              <Dialog.Description className="text-[12px] text-muted-foreground">
                {t("welcome.export_subtitle")}
              </Dialog.Description>
            </div>
            <Dialog.Close
              aria-label={t("common.close")}
              className="flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-secondary"
            >
              <X size={14} aria-hidden="true" />
            </Dialog.Close>
          </div>
          <button
            type="button"
            onClick={choose}
            className="flex w-full items-center gap-3 rounded-lg border border-border p-3 text-left hover:border-primary/60 hover:bg-secondary"
          >
            <Image size={18} aria-hidden="true" className="text-primary-emphasis" />
            <span className="flex flex-col">
              <span className="text-[13px] font-medium">{t("welcome.export_images_label")}</span>
              <span className="text-[11px] text-muted-foreground">{t("welcome.export_images_desc")}</span>
            </span>
          </button>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
