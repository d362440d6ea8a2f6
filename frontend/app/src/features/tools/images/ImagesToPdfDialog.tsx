// Builds a new PDF from image files: the user collects and orders the images, picks the page
// size and the margin, and chooses where to save. The home screen holds a second instance.
import { Images } from "lucide-react";
import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import * as native from "../../../bridge/commands";
import type { ImagesPaperSize } from "../../../bridge/commands";
import { saveDialog } from "../../../bridge/plugins";
import { DialogActions } from "../../../components/tools/DialogActions";
import { FileList } from "../../../components/tools/FileList";
import { ErrorNote } from "../../../components/tools/notes";
import { PDF_FILTER } from "../../../components/tools/pickers";
import { reloadWrittenTabs } from "../../../components/tools/reload";
import { OpenResultNote } from "../../../components/tools/progress";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { useToolRun } from "../../../components/tools/useToolRun";
import { t as translate } from "../../../i18n";
import { useAppStore } from "../../../state/appStore";
import type { DialogProps } from "../../actions/types";

export const IMAGE_EXTENSIONS = ["png", "jpg", "jpeg", "bmp", "tiff", "tif"];

export const PAPER_SIZES: { value: ImagesPaperSize; label: () => string }[] = [
  { value: "a4", label: () => "A4" },
  { value: "letter", label: () => "Letter" },
  { value: "auto", label: () => translate("tools_dialog.images_to_pdf.paper_auto") },
];

/** The margins offered, in points, with their label keys. */
export const MARGINS: { value: number; key: string }[] = [
  { value: 0, key: "tools_dialog.images_to_pdf.margin_none" },
  { value: 18, key: "tools_dialog.images_to_pdf.margin_small" },
  { value: 36, key: "tools_dialog.images_to_pdf.margin_medium" },
  { value: 72, key: "tools_dialog.images_to_pdf.margin_large" },
];

const selectClass =
  "h-8 w-full rounded-md border border-input bg-background px-2 text-[13px] outline-none focus:border-ring disabled:opacity-50";
const labelClass = "mb-1.5 block text-xs font-medium text-muted-foreground";

export function ImagesToPdfDialog({ open, onClose }: DialogProps) {
  const { t } = useTranslation();
  const openFileFromPath = useAppStore((s) => s.openFileFromPath);
  const [images, setImages] = useState<string[]>([]);
  const [paperSize, setPaperSize] = useState<ImagesPaperSize>("a4");
  const [margin, setMargin] = useState(36);
  const run = useToolRun<string>();
  const { busy, error, result } = run;
  const paperId = useId();
  const marginId = useId();

  const close = () => {
    if (busy) return;
    setImages([]);
    setPaperSize("a4");
    setMargin(36);
    run.reset();
    onClose();
  };

  const submit = async () => {
    if (images.length === 0) return;
    run.setError(null);
    let picked: unknown;
    try {
      picked = await saveDialog({
        title: t("tools_dialog.images_to_pdf.save_title"),
        defaultPath: t("tools_dialog.images_to_pdf.save_default"),
        filters: [PDF_FILTER],
      });
    } catch (e) {
      run.fail(e);
      return;
    }
    if (typeof picked !== "string" || picked === "") return;
    const outputPath = picked;
    const imagePaths = [...images];
    // A previous success note stays until this run replaces it.
    const done = await run.start(
      async () => {
        await native.imagesToPdf({ imagePaths, outputPath, paperSize, margin });
        return outputPath;
      },
      { keepResult: true },
    );
    if (done) await reloadWrittenTabs([outputPath]).catch(run.fail);
  };

  return (
    <ToolDialog
      open={open}
      onRequestClose={close}
      title={t("tools_dialog.images_to_pdf.title")}
      icon={<Images size={16} aria-hidden="true" />}
      footer={
        <DialogActions
          busy={busy}
          submitLabel={t("tools_dialog.images_to_pdf.submit")}
          busyLabel={t("tools_dialog.images_to_pdf.creating")}
          canSubmit={images.length > 0}
          onSubmit={() => void submit()}
          onDismiss={close}
        />
      }
    >
      <FileList
        files={images}
        onChange={setImages}
        filters={[{ name: t("tools_dialog.images_to_pdf.image_filter"), extensions: IMAGE_EXTENSIONS }]}
        reorder
        disabled={busy}
        addLabel={t("tools_dialog.images_to_pdf.add_images")}
        emptyText={t("tools_dialog.images_to_pdf.empty")}
        emptyHint={t("tools_dialog.images_to_pdf.empty_hint")}
      />
      <div className="grid grid-cols-2 gap-3">
        <div>
          <label htmlFor={paperId} className={labelClass}>
            {t("tools_dialog.images_to_pdf.paper_size")}
          </label>
          <select
            id={paperId}
            className={selectClass}
            value={paperSize}
            disabled={busy}
            onChange={(e) => setPaperSize(e.target.value as ImagesPaperSize)}
          >
            {PAPER_SIZES.map((size) => (
              <option key={size.value} value={size.value}>
                {size.label()}
              </option>
            ))}
          </select>
        </div>
        <div>
          <label htmlFor={marginId} className={labelClass}>
            {t("tools_dialog.images_to_pdf.margin")}
          </label>
          <select
            id={marginId}
            className={selectClass}
            value={margin}
            disabled={busy}
            onChange={(e) => setMargin(Number(e.target.value))}
          >
            {MARGINS.map((m) => (
              <option key={m.value} value={m.value}>
                {t(m.key)}
              </option>
            ))}
          </select>
        </div>
      </div>
      <ErrorNote text={error} />
      {result && (
        <OpenResultNote
          text={t("tools_dialog.images_to_pdf.success")}
          openLabel={t("tools_dialog.images_to_pdf.open_file")}
          keepLabel={t("tools_dialog.images_to_pdf.keep_closed")}
          onOpen={() => {
            const path = result;
            close();
            void openFileFromPath(path);
          }}
          onKeep={() => run.setResult(null)}
        />
      )}
    </ToolDialog>
  );
}
