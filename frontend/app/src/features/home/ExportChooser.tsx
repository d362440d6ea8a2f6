// The home screen's export chooser: the exports of a document to pick before opening one.
import * as Dialog from "@radix-ui/react-dialog";
import { FileSpreadsheet, FileText, FileType, Image, X, type LucideIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../state/appStore";
import { dispatchMenuCommand } from "../actions/events";
import type { DialogProps } from "../actions/types";
import { openThenAct } from "./openThenAct";
import { exportText } from "./textExport";

type ExportChoice = "export" | "convertDocx" | "convertCsv" | "convertTxt";

const CHOICES: { choice: ExportChoice; icon: LucideIcon; label: string; description: string }[] = [
  {
    choice: "export",
    icon: Image,
    label: "welcome.export_images_label",
    description: "welcome.export_images_desc",
  },
  {
    choice: "convertDocx",
    icon: FileType,
    label: "welcome.export_docx_label",
    description: "welcome.export_docx_desc",
  },
  {
    choice: "convertCsv",
    icon: FileSpreadsheet,
    label: "welcome.export_csv_label",
    description: "welcome.export_csv_desc",
  },
  {
    choice: "convertTxt",
    icon: FileText,
    label: "welcome.export_txt_label",
    description: "welcome.export_txt_desc",
  },
];

/** What a choice does once its document is open: a tool dialog, or the text export. */
export function runExportChoice(choice: ExportChoice): void {
  if (choice === "export" || choice === "convertDocx") {
    dispatchMenuCommand(choice);
    return;
  }
  const path = useAppStore.getState().currentFile;
  if (!path) return;
  // The export chooser reports nothing of a failed text export.
  exportText(path, choice === "convertTxt" ? "txt" : "csv").catch((e) => console.error("Text export failed:", e));
}

export function ExportChooser({ open, onClose }: DialogProps) {
  const { t } = useTranslation();
  const choose = (choice: ExportChoice) => {
    onClose();
    openThenAct(useAppStore, () => runExportChoice(choice));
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
          <div className="space-y-2">
            {CHOICES.map(({ choice, icon: Icon, label, description }) => (
              <button
                key={choice}
                type="button"
                onClick={() => choose(choice)}
                className="flex w-full items-center gap-3 rounded-lg border border-border p-3 text-left hover:border-primary/60 hover:bg-secondary"
              >
                <Icon size={18} aria-hidden="true" className="text-primary-emphasis" />
                <span className="flex flex-col">
                  <span className="text-[13px] font-medium">{t(label)}</span>
                  <span className="text-[11px] text-muted-foreground">{t(description)}</span>
                </span>
              </button>
            ))}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
