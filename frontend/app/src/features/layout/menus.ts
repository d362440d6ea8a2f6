// The menu bar's menus as data: what each entry shows and does. Only entries of features that
// exist are listed; an entry that needs a document is disabled while none is open.
import type { AppState } from "../../state/appStore";
import { useAnnotationStore, type AnnotationStoreHook } from "../annotations/annotationStore";
import { fitCurrentPage } from "../viewer/fit";
import { dispatchMenuCommand, toolMenuEntries } from "../tools/catalogue";
import { saveFile, saveFileAs } from "../saving/saving";
import { UNSUPPORTED_TOOLS, type Tool } from "../annotations/model";
import { BUILTIN_SHAPES, ENABLED_SHAPE_IDS, useShapeStore } from "../annotations/shapes";
import { menuZoomIn, menuZoomOut } from "./keyboard";

export const OPEN_SHORTCUTS_EVENT = "quiva-open-shortcuts";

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

const SEP: MenuEntry = { kind: "separator" };

/** An annotation tool's entry: chooses the tool; a tool this version cannot save is shown disabled. */
function toolItem(annotations: AnnotationStoreHook, tool: Tool): MenuEntry {
  return {
    kind: "item",
    id: `tool_${tool}`,
    label: `annotations_menu.${tool.replace("-", "_")}`,
    needsDocument: true,
    alwaysDisabled: UNSUPPORTED_TOOLS.has(tool) || undefined,
    run: () => annotations.getState().setActiveTool(tool),
  };
}

/** The shapes submenu: the drawable shapes, then the others and drawing a custom one, disabled. */
function shapeEntries(annotations: AnnotationStoreHook): MenuEntry[] {
  const labels: Record<string, string> = {
    rectangle: "annotations_menu.rectangle",
    ellipse: "annotations_menu.ellipse",
  };
  const entry = (id: string, label: string, enabled: boolean): MenuEntry => ({
    kind: "item",
    id,
    label,
    needsDocument: true,
    alwaysDisabled: !enabled || undefined,
    run: () => {
      if (!enabled) return;
      useShapeStore.getState().setActiveShape(id);
      annotations.getState().setActiveTool(id as Tool);
    },
  });
  const enabled = BUILTIN_SHAPES.filter((shape) => ENABLED_SHAPE_IDS.has(shape.id));
  const others = BUILTIN_SHAPES.filter((shape) => !ENABLED_SHAPE_IDS.has(shape.id));
  return [
    ...enabled.map((shape) => entry(shape.id, labels[shape.id] ?? shape.nameKey!, true)),
    SEP,
    ...others.map((shape) => entry(shape.id, shape.nameKey!, false)),
    SEP,
    entry("draw_custom", "annotations_menu.draw_custom", false),
  ];
}

export function buildMenus(
  store: { getState: () => AppState },
  annotations: AnnotationStoreHook = useAnnotationStore,
): Menu[] {
  const s = () => store.getState();
  const a = () => annotations.getState();
  const zoomTo = (zoom: number) => s().setZoom(zoom);
  return [
    {
      id: "file",
      label: "menu.file",
      entries: [
        {
          kind: "item",
          id: "open",
          label: "menu.open",
          shortcut: "Ctrl+O",
          needsDocument: false,
          run: () => void s().openFile(),
        },
        {
          kind: "item",
          id: "save",
          label: "menu.save",
          shortcut: "Ctrl+S",
          needsDocument: true,
          run: () => void saveFile(),
        },
        {
          kind: "item",
          id: "save_as",
          label: "menu.save_as",
          shortcut: "Ctrl+Shift+S",
          needsDocument: true,
          run: () => void saveFileAs(),
        },
        SEP,
        {
          kind: "item",
          id: "settings",
          label: "menu.settings",
          shortcut: "Ctrl+,",
          needsDocument: false,
          run: () => s().setCurrentView("settings"),
        },
        {
          kind: "item",
          id: "properties",
          label: "menu.properties",
          needsDocument: true,
          run: () => dispatchMenuCommand("properties"),
        },
        SEP,
        { kind: "item", id: "close_file", label: "menu.close_file", needsDocument: true, run: () => s().closeFile() },
      ],
    },
    {
      id: "edit",
      label: "menu.edit",
      entries: [
        {
          kind: "item",
          id: "undo",
          label: "menu.undo",
          shortcut: "Ctrl+Z",
          needsDocument: true,
          run: () => a().undo(),
        },
        {
          kind: "item",
          id: "redo",
          label: "menu.redo",
          shortcut: "Ctrl+Y",
          needsDocument: true,
          run: () => a().redo(),
        },
        SEP,
        {
          kind: "item",
          id: "copy",
          label: "menu.copy",
          shortcut: "Ctrl+C",
          needsDocument: true,
          run: () => a().copySelected(),
        },
        {
          kind: "item",
          id: "cut",
          label: "menu.cut",
          shortcut: "Ctrl+X",
          needsDocument: true,
          run: () => a().cutSelected(),
        },
        {
          kind: "item",
          id: "paste",
          label: "menu.paste",
          shortcut: "Ctrl+V",
          needsDocument: true,
          run: () => a().paste(s().currentPage),
        },
        {
          kind: "item",
          id: "delete",
          label: "menu.delete",
          shortcut: "Canc",
          needsDocument: true,
          run: () => a().deleteSelected(),
        },
      ],
    },
    {
      id: "view",
      label: "menu.view",
      entries: [
        {
          kind: "item",
          id: "zoom_in",
          label: "toolbar.zoom_in",
          shortcut: "Ctrl++",
          needsDocument: true,
          run: () => zoomTo(menuZoomIn(s().zoom)),
        },
        {
          kind: "item",
          id: "zoom_out",
          label: "toolbar.zoom_out",
          shortcut: "Ctrl+-",
          needsDocument: true,
          run: () => zoomTo(menuZoomOut(s().zoom)),
        },
        {
          kind: "item",
          id: "fit_page",
          label: "toolbar.fit_page",
          needsDocument: true,
          run: () => void fitCurrentPage("page"),
        },
        SEP,
        {
          kind: "item",
          id: "single_page",
          label: "settings.single_page",
          needsDocument: true,
          run: () => s().setViewMode("single"),
        },
        {
          kind: "item",
          id: "continuous_scroll",
          label: "settings.continuous_scroll",
          needsDocument: true,
          run: () => s().setViewMode("scroll"),
        },
        SEP,
        {
          kind: "item",
          id: "sidebar_left",
          label: "sidebar.move_left",
          needsDocument: true,
          run: () => s().setSidebarPosition("left"),
        },
        {
          kind: "item",
          id: "sidebar_right",
          label: "sidebar.move_right",
          needsDocument: true,
          run: () => s().setSidebarPosition("right"),
        },
        SEP,
        {
          kind: "item",
          id: "lock_viewport",
          label: "toolbar.lock_viewport",
          needsDocument: true,
          run: () => s().toggleViewportLocked(),
        },
        {
          kind: "item",
          id: "search",
          label: "common.search",
          shortcut: "Ctrl+F",
          needsDocument: true,
          run: () => s().toggleSearch(),
        },
      ],
    },
    {
      id: "annotations",
      label: "menu.annotations",
      entries: [
        toolItem(annotations, "select"),
        SEP,
        toolItem(annotations, "highlight"),
        toolItem(annotations, "underline"),
        toolItem(annotations, "strikethrough"),
        SEP,
        {
          kind: "submenu",
          id: "shapes",
          label: "annotations_menu.shapes",
          needsDocument: true,
          entries: shapeEntries(annotations),
        },
        toolItem(annotations, "arrow"),
        toolItem(annotations, "line"),
        toolItem(annotations, "text"),
        toolItem(annotations, "freehand"),
        SEP,
        {
          kind: "item",
          id: "signature",
          label: "annotations_menu.signature",
          needsDocument: true,
          run: () => dispatchMenuCommand("signature"),
        },
        toolItem(annotations, "sticky-note"),
        toolItem(annotations, "redact"),
      ],
    },
    {
      id: "tools",
      label: "menu.tools",
      entries: [
        {
          kind: "item",
          id: "text_edit",
          label: "menu.edit_pdf_text",
          needsDocument: true,
          run: () => s().toggleTextEditMode(),
        },
        SEP,
        ...toolMenuEntries(),
      ],
    },
    {
      id: "help",
      label: "menu.help",
      entries: [
        {
          kind: "item",
          id: "shortcuts",
          label: "shortcuts.title",
          shortcut: "Ctrl+/",
          needsDocument: false,
          run: () => window.dispatchEvent(new Event(OPEN_SHORTCUTS_EVENT)),
        },
      ],
    },
  ];
}
