// The document tools: their ids, labels and icons, the order of the Tools menu and of the
// toolbar's "Strumenti PDF" dropdown, and the window event that opens them. Only the tools whose
// dialogs exist are listed.
import {
  Archive,
  FileKey,
  FileOutput,
  Image,
  Lock,
  Merge,
  PenLine,
  RotateCw,
  Scissors,
  ShieldCheck,
  SquareDashed,
  Stamp,
  type LucideIcon,
} from "lucide-react";
import type { MenuEntry } from "../layout/menus";

/** The window event whose detail is a tool id or one of the other menu commands. */
export const TOOL_MENU_EVENT = "quiva-menu";

/** The dialogs `ToolDialogHost` owns. */
export const TOOL_DIALOGS = [
  "merge",
  "split",
  "compress",
  "extract",
  "export",
  "password",
  "watermark",
  "properties",
  "signature",
  "x509Sign",
  "verifySignature",
] as const;
export type ToolDialogId = (typeof TOOL_DIALOGS)[number];

/** Tools without a dialog: rotate-all acts at once; redact chooses the annotation tool of that name. */
export type ToolId = Exclude<ToolDialogId, "properties"> | "rotateAll" | "redact";

export interface ToolEntry {
  id: ToolId;
  label: string;
  needsDocument: boolean;
  icon: LucideIcon;
  /** The dropdown's own label, where it differs from the menu's. */
  dropdownLabel?: string;
}

export const TOOLS: Record<ToolId, ToolEntry> = {
  merge: { id: "merge", label: "tools.merge", needsDocument: false, icon: Merge },
  split: { id: "split", label: "tools.split", needsDocument: true, icon: Scissors },
  compress: { id: "compress", label: "tools.compress", needsDocument: true, icon: Archive },
  extract: { id: "extract", label: "tools.extract", needsDocument: true, icon: FileOutput },
  rotateAll: { id: "rotateAll", label: "tools.rotate_all", needsDocument: true, icon: RotateCw },
  watermark: { id: "watermark", label: "tools.watermark", needsDocument: true, icon: Stamp },
  password: { id: "password", label: "tools.password", needsDocument: true, icon: Lock },
  export: { id: "export", label: "tools.export_image", needsDocument: true, icon: Image },
  signature: { id: "signature", label: "tools.signature", needsDocument: true, icon: PenLine },
  redact: { id: "redact", label: "tools.redact", needsDocument: true, icon: SquareDashed },
  x509Sign: {
    id: "x509Sign",
    label: "tools.x509_sign_menu",
    dropdownLabel: "tools.x509_sign",
    needsDocument: true,
    icon: FileKey,
  },
  verifySignature: {
    id: "verifySignature",
    label: "tools.verify_signature_menu",
    dropdownLabel: "tools.verify_signature",
    needsDocument: true,
    icon: ShieldCheck,
  },
};

/** The Tools menu's groups, separated in the menu. */
export const MENU_GROUPS: ToolId[][] = [
  ["merge", "split", "compress", "extract"],
  ["rotateAll", "watermark", "password"],
  ["export"],
  ["redact"],
  ["signature", "x509Sign", "verifySignature"],
];

/** The toolbar dropdown's groups: the same tools in another order. */
export const DROPDOWN_GROUPS: ToolId[][] = [
  ["merge", "split", "compress"],
  ["rotateAll", "export", "extract"],
  ["password", "watermark"],
  ["x509Sign", "verifySignature"],
];

/** Raises the menu event, as the menu bar, the toolbar and the home screen do. */
export function dispatchMenuCommand(id: string): void {
  window.dispatchEvent(new CustomEvent(TOOL_MENU_EVENT, { detail: id }));
}

/** The Tools menu's entries, groups separated. */
export function toolMenuEntries(): MenuEntry[] {
  return MENU_GROUPS.flatMap((group, i) => [
    ...(i > 0 ? [{ kind: "separator" } as const] : []),
    ...group.map((id): MenuEntry => ({
      kind: "item",
      id: `tool_${id}`,
      label: TOOLS[id].label,
      needsDocument: TOOLS[id].needsDocument,
      run: () => dispatchMenuCommand(id),
    })),
  ]);
}
