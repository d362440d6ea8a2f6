import { BookOpen, FileText, FolderTree, HardDrive, Info, Tag, User, type LucideIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import { formatFileSize } from "../../../components/tools/fileSize";
import { ToolDialog } from "../../../components/tools/ToolDialog";
import { fileName, useAppStore } from "../../../state/appStore";

const DASH = "—";
const PLACEHOLDERS = new Set(["anonymous", "(anonymous)", "unspecified", "(unspecified)", "unknown", "none", ""]);

/** A metadata value for display: placeholders like "Unknown" and empty values become "—". */
export function normalizeMetadataValue(value: string | null | undefined): string {
  if (value === null || value === undefined || value === "") return DASH;
  const trimmed = value.trim();
  return PLACEHOLDERS.has(trimmed.toLowerCase()) ? DASH : trimmed;
}

function Row({ icon: Icon, label, value, wrap }: { icon: LucideIcon; label: string; value: string; wrap?: boolean }) {
  return (
    <div className="flex items-start gap-3">
      <Icon size={15} className="mt-0.5 shrink-0 text-muted-foreground" aria-hidden="true" />
      <div className="min-w-0 flex-1">
        <dt className="text-[10px] font-semibold tracking-wider text-muted-foreground uppercase">{label}</dt>
        <dd className={`selectable text-[13px] ${wrap ? "break-all" : "truncate"}`} title={wrap ? undefined : value}>
          {value}
        </dd>
      </div>
    </div>
  );
}

/** Read-only: the summary that open_pdf gave when the document was last read. */
export function DocumentPropertiesDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const path = useAppStore((s) => s.currentFile);
  const info = useAppStore((s) => s.pdfInfo);
  const k = (key: string) => t(`tools_dialog.document_properties.${key}`);
  return (
    <ToolDialog open={open} onRequestClose={onClose} title={k("title")} icon={<Info size={16} aria-hidden="true" />}>
      <dl className="space-y-3" data-quiva-properties="">
        <Row icon={FileText} label={k("file_name")} value={path ? fileName(path) : DASH} wrap />
        <Row icon={BookOpen} label={k("doc_title")} value={normalizeMetadataValue(info?.title)} />
        <Row icon={User} label={k("author")} value={normalizeMetadataValue(info?.author)} />
        <Row icon={Tag} label={k("subject")} value={normalizeMetadataValue(info?.subject)} />
        <Row icon={FileText} label={k("pages")} value={info ? String(info.page_count) : DASH} />
        <Row icon={HardDrive} label={k("size")} value={info ? formatFileSize(info.file_size) : DASH} />
        <Row icon={FolderTree} label={k("path")} value={path ?? DASH} wrap />
      </dl>
    </ToolDialog>
  );
}
