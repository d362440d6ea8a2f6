// The menu bar's menus: which actions of the registry each lists, in which order. An action whose
// feature is not built is left out (with the separators it would leave doubled); one that needs a
// document is disabled while none is open.
import {
  DRAWABLE_SHAPE_ACTIONS,
  getAction,
  isAvailable,
  OPEN_SHORTCUTS_EVENT,
  OTHER_SHAPE_ACTIONS,
  runAction,
} from "../actions/registry";
import { MENU_GROUPS } from "../tools/catalogue";

export { OPEN_SHORTCUTS_EVENT };

export type MenuEntry =
  | { kind: "separator" }
  | {
      kind: "item";
      id: string;
      label: string;
      shortcut?: string;
      needsDocument: boolean;
      /** Shown but never choosable (a feature this version does not offer). */
      alwaysDisabled?: boolean;
      run: () => void;
    }
  | { kind: "submenu"; id: string; label: string; needsDocument: boolean; entries: MenuEntry[] };

export interface Menu {
  id: string;
  label: string;
  entries: MenuEntry[];
}

const SEP = "-";
type Layout = (string | { submenu: string; label: string; entries: Layout })[];

const tools = (): Layout => MENU_GROUPS.flatMap((group, i) => [...(i > 0 ? [SEP] : []), ...group]);

const MENUS: { id: string; label: string; entries: Layout }[] = [
  {
    id: "file",
    label: "menu.file",
    entries: [
      "open",
      "save",
      "save_as",
      SEP,
      "print",
      "properties",
      SEP,
      "settings",
      SEP,
      "account",
      SEP,
      "close_file",
    ],
  },
  {
    id: "edit",
    label: "menu.edit",
    entries: ["undo", "redo", SEP, "copy", "cut", "paste", "delete", SEP, "text_edit"],
  },
  {
    id: "view",
    label: "menu.view",
    entries: [
      "zoom_in",
      "zoom_out",
      "fit_page",
      SEP,
      "single_page",
      "continuous_scroll",
      SEP,
      "sidebar_left",
      "sidebar_right",
      SEP,
      "lock_viewport",
      "search",
      SEP,
      "ai",
      "ai_fullscreen",
    ],
  },
  { id: "tools", label: "menu.tools", entries: ["text_edit", SEP, ...tools()] },
  {
    id: "annotations",
    label: "menu.annotations",
    entries: [
      "tool_select",
      SEP,
      "tool_highlight",
      "tool_underline",
      "tool_strikethrough",
      SEP,
      {
        submenu: "shapes",
        label: "annotations_menu.shapes",
        entries: [...DRAWABLE_SHAPE_ACTIONS, SEP, ...OTHER_SHAPE_ACTIONS, SEP, "shape_draw_custom"],
      },
      "tool_arrow",
      "tool_line",
      "tool_text",
      "tool_freehand",
      SEP,
      "annotation_signature",
      "tool_sticky-note",
      "tool_redact",
    ],
  },
  { id: "help", label: "menu.help", entries: ["shortcuts"] },
];

/** Separators only between entries, never two in a row. */
function tidy(entries: MenuEntry[]): MenuEntry[] {
  const out: MenuEntry[] = [];
  for (const entry of entries) {
    if (entry.kind === "separator" && (out.length === 0 || out.at(-1)!.kind === "separator")) continue;
    out.push(entry);
  }
  if (out.at(-1)?.kind === "separator") out.pop();
  return out;
}

function build(layout: Layout): MenuEntry[] {
  return tidy(
    layout.flatMap((item): MenuEntry[] => {
      if (item === SEP) return [{ kind: "separator" }];
      if (typeof item !== "string") {
        return [
          { kind: "submenu", id: item.submenu, label: item.label, needsDocument: true, entries: build(item.entries) },
        ];
      }
      const action = getAction(item);
      if (!action) throw new Error(`menu entry ${item} is not an action`);
      if (!isAvailable(action)) return [];
      return [
        {
          kind: "item",
          id: action.id,
          label: action.label,
          shortcut: action.shortcut,
          needsDocument: action.needsDocument,
          alwaysDisabled: action.alwaysDisabled,
          run: () => void runAction(action.id),
        },
      ];
    }),
  );
}

export function buildMenus(): Menu[] {
  return MENUS.map((menu) => ({ id: menu.id, label: menu.label, entries: build(menu.entries) }));
}
