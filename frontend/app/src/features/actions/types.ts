// What one user action is: its label and icon, where it is shown, the keys that run it, when it
// can be chosen, and what it does. The menus, the tools dropdown, the key handler, the shortcuts
// dialog, the home screen's cards and the tool dialog host all read these entries.
import type { ComponentType } from "react";
import type { LucideIcon } from "lucide-react";

/** What the key handler and the enabled-when rules read of the window's state. */
export interface ActionState {
  /** The editor view shows a document. */
  hasDocument: boolean;
  currentPage: number;
  pageCount: number;
  zoom: number;
}

/**
 * A key press that runs an action. `key` is compared without regard to case. A modifier left
 * out may be held or not; Ctrl stands for Ctrl or Meta.
 */
export interface KeyBinding {
  key: string;
  ctrl: boolean;
  shift?: boolean;
  alt?: boolean;
}

/** The groups of the shortcuts dialog, in their order. */
export const SHORTCUT_GROUP_IDS = ["navigation", "zoom", "file", "edit", "help"] as const;
export type ShortcutGroupId = (typeof SHORTCUT_GROUP_IDS)[number];

/** A row of the shortcuts dialog: the key caps, and the alternatives shown after "or". */
export interface ShortcutHelp {
  group: ShortcutGroupId;
  keys: string[];
  alt?: string[];
  /** The row's own label, where it differs from the action's. */
  label?: string;
}

export interface DialogProps {
  open: boolean;
  onClose: () => void;
}

/**
 * A dialog that `ToolDialogHost` owns: mounted while closed too (keeping its inputs) once it has
 * been opened, or only while open. One that opens itself (on a state it watches) is mounted from
 * the start.
 */
export interface ActionDialog {
  component: ComponentType<DialogProps>;
  keepMounted: boolean;
  fromStart?: boolean;
}

export interface ActionEntry {
  id: string;
  /** Translation key of the label shown in menus and lists. */
  label: string;
  /** The tools dropdown's own label, where it differs. */
  dropdownLabel?: string;
  icon?: LucideIcon;
  /** The shortcut text shown beside a menu entry. */
  shortcut?: string;
  keys?: KeyBinding[];
  help?: ShortcutHelp;
  /** Unavailable while no document is open. */
  needsDocument: boolean;
  /** False for an action whose feature is not built yet: it is shown nowhere and does nothing. */
  available?: boolean;
  /** Shown but never choosable (a feature this version does not offer). */
  alwaysDisabled?: boolean;
  /** Further conditions for choosing it; shown disabled (menus) or not run (keys) otherwise. */
  enabledWhen?: (state: ActionState) => boolean;
  /**
   * The name the action is sent under in the "quiva-menu" window event: the tool dialog host
   * receives it and opens the dialog or runs the action.
   */
  command?: string;
  /** The dialog it opens, owned by `ToolDialogHost`. */
  dialog?: ActionDialog;
  /**
   * What it does when it opens no dialog. A text it resolves with is a failure the host shows in
   * its banner.
   */
  run?: () => void | Promise<unknown>;
  /** A recommended action of the home screen: its card's description. */
  card?: { description: string };
  /** The assistant's declaration of this action as a client tool, once it has one. */
  assistantTool?: unknown;
}
