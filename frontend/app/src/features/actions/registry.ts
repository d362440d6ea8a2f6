// Every user action, once: the entries that the menus, the tools dropdown, the key handler, the
// shortcuts dialog, the home screen's cards and the tool dialog host read. `runAction(id)` is the
// one way to carry one out.
import {
  Archive,
  FileKey,
  FileSignature,
  FileOutput,
  FilePlus,
  FileType,
  GitCompareArrows,
  Image,
  Images,
  Layers,
  Lock,
  Merge,
  MessageSquare,
  PenLine,
  PencilLine,
  RotateCw,
  ScanText,
  Scissors,
  ShieldCheck,
  SquareDashed,
  Stamp,
} from "lucide-react";
import { lazyPart } from "../../components/lazyPart";
import { useAppStore } from "../../state/appStore";
import { describeError } from "../../state/describeError";
import { MAX_ZOOM, MIN_ZOOM, zoomInStep, zoomOutStep } from "../../state/zoom";
import { useAnnotationStore } from "../annotations/annotationStore";
import { UNSUPPORTED_TOOLS, type Tool } from "../annotations/model";
import { BUILTIN_SHAPES, ENABLED_SHAPE_IDS, useShapeStore } from "../annotations/shapes";
import { openThenAct } from "../home/openThenAct";
import { saveFile, saveFileAs } from "../saving/saving";
import { rotateAllPages } from "../tools/rotate/rotateAll";
import { SignatureToolDialog } from "../tools/signature/SignatureToolDialog";
import { fitCurrentPage } from "../viewer/fit";
import { dispatchMenuCommand, OPEN_SHORTCUTS_EVENT, SHOW_DOCUMENT_END_EVENT } from "./events";
import type { ActionDialog, ActionEntry, ActionState } from "./types";

// The dialogs load on first use, each a chunk of its own (see lazyPart).
const ExportChooser = lazyPart(() => import("../home/ExportChooser").then((m) => m.ExportChooser));
const BatchDialog = lazyPart(() => import("../tools/batch/BatchDialog").then((m) => m.BatchDialog));
const CertificateSignDialog = lazyPart(() =>
  import("../tools/certificate/CertificateSignDialog").then((m) => m.CertificateSignDialog),
);
const CompareDialog = lazyPart(() => import("../tools/compare/CompareDialog").then((m) => m.CompareDialog));
const CompressDialog = lazyPart(() => import("../tools/compress/CompressDialog").then((m) => m.CompressDialog));
const WordConversionDialog = lazyPart(() =>
  import("../tools/convert/WordConversionDialog").then((m) => m.WordConversionDialog),
);
const ExportImagesDialog = lazyPart(() =>
  import("../tools/export/ExportImagesDialog").then((m) => m.ExportImagesDialog),
);
const ExtractPagesDialog = lazyPart(() =>
  import("../tools/extract/ExtractPagesDialog").then((m) => m.ExtractPagesDialog),
);
const ImagesToPdfDialog = lazyPart(() => import("../tools/images/ImagesToPdfDialog").then((m) => m.ImagesToPdfDialog));
const MergeDialog = lazyPart(() => import("../tools/merge/MergeDialog").then((m) => m.MergeDialog));
const OcrDialog = lazyPart(() => import("../tools/ocr/OcrDialog").then((m) => m.OcrDialog));
const PasswordDialog = lazyPart(() => import("../tools/password/PasswordDialog").then((m) => m.PasswordDialog));
const DocumentPropertiesDialog = lazyPart(() =>
  import("../tools/properties/DocumentPropertiesDialog").then((m) => m.DocumentPropertiesDialog),
);
const SplitDialog = lazyPart(() => import("../tools/split/SplitDialog").then((m) => m.SplitDialog));
const VerifySignatureDialog = lazyPart(() =>
  import("../tools/verify/VerifySignatureDialog").then((m) => m.VerifySignatureDialog),
);
const WatermarkDialog = lazyPart(() => import("../tools/watermark/WatermarkDialog").then((m) => m.WatermarkDialog));

export { dispatchMenuCommand, OPEN_SHORTCUTS_EVENT, TOOL_MENU_EVENT } from "./events";

const app = () => useAppStore.getState();

/** The File menu's account entry: its label while signed in. */
export const ACCOUNT_ACTION = "account";
export const ACCOUNT_SIGNED_IN_LABEL = "auth.sign_out";
const annotations = () => useAnnotationStore.getState();

const always = (component: ActionDialog["component"]): ActionDialog => ({ component, keepMounted: true });
const whileOpen = (component: ActionDialog["component"]): ActionDialog => ({ component, keepMounted: false });
const fromStart = (component: ActionDialog["component"]): ActionDialog => ({
  component,
  keepMounted: true,
  fromStart: true,
});

/** The View menu's zoom steps: a quarter at a time within the limits. */
export const menuZoomIn = (zoom: number) => Math.min(MAX_ZOOM, Math.round((zoom + 0.25) * 100) / 100);
export const menuZoomOut = (zoom: number) => Math.max(MIN_ZOOM, Math.round((zoom - 0.25) * 100) / 100);

const lastPage = (s: ActionState) => Math.max(0, s.pageCount - 1);

/** The document tools, with the dialog each opens (the host sends and receives them by id). */
const TOOL_ENTRIES: ActionEntry[] = [
  { id: "merge", label: "tools.merge", icon: Merge, needsDocument: false, dialog: always(MergeDialog) },
  { id: "split", label: "tools.split", icon: Scissors, needsDocument: true, dialog: always(SplitDialog) },
  { id: "compress", label: "tools.compress", icon: Archive, needsDocument: true, dialog: always(CompressDialog) },
  {
    id: "extract",
    label: "tools.extract",
    icon: FileOutput,
    needsDocument: true,
    dialog: whileOpen(ExtractPagesDialog),
  },
  {
    id: "rotateAll",
    label: "tools.rotate_all",
    icon: RotateCw,
    needsDocument: true,
    run: () => rotateAllPages(useAppStore),
  },
  { id: "watermark", label: "tools.watermark", icon: Stamp, needsDocument: true, dialog: always(WatermarkDialog) },
  { id: "password", label: "tools.password", icon: Lock, needsDocument: true, dialog: always(PasswordDialog) },
  { id: "export", label: "tools.export_image", icon: Image, needsDocument: true, dialog: always(ExportImagesDialog) },
  {
    id: "convertDocx",
    label: "tools.convert_docx",
    icon: FileType,
    needsDocument: true,
    dialog: always(WordConversionDialog),
  },
  {
    id: "imagesToPdf",
    label: "tools.images_to_pdf",
    icon: Images,
    needsDocument: false,
    dialog: always(ImagesToPdfDialog),
  },
  { id: "ocr", label: "tools.ocr", icon: ScanText, needsDocument: true, dialog: whileOpen(OcrDialog) },
  {
    id: "compare",
    label: "tools.compare",
    icon: GitCompareArrows,
    needsDocument: false,
    dialog: always(CompareDialog),
  },
  {
    id: "redact",
    label: "tools.redact",
    icon: SquareDashed,
    needsDocument: true,
    run: () => annotations().setActiveTool("redact"),
  },
  { id: "batch", label: "tools.batch", icon: Layers, needsDocument: false, dialog: always(BatchDialog) },
  {
    id: "signature",
    label: "tools.signature",
    icon: PenLine,
    needsDocument: true,
    // Mounted throughout: it also opens for an area dragged with the signature tool.
    dialog: fromStart(SignatureToolDialog),
  },
  {
    id: "x509Sign",
    label: "tools.x509_sign_menu",
    dropdownLabel: "tools.x509_sign",
    icon: FileKey,
    needsDocument: true,
    dialog: always(CertificateSignDialog),
  },
  {
    id: "verifySignature",
    label: "tools.verify_signature_menu",
    dropdownLabel: "tools.verify_signature",
    icon: ShieldCheck,
    needsDocument: true,
    dialog: whileOpen(VerifySignatureDialog),
  },
].map((entry) => ({ ...entry, command: entry.id }));

/** An annotation tool's entry: chooses the tool; one this version cannot save is shown disabled. */
function annotationTool(tool: Tool): ActionEntry {
  const supported = !UNSUPPORTED_TOOLS.has(tool);
  return {
    id: `tool_${tool}`,
    label: `annotations_menu.${tool.replace("-", "_")}`,
    needsDocument: true,
    alwaysDisabled: !supported || undefined,
    run: () => annotations().setActiveTool(tool),
  };
}

const SHAPE_LABELS: Record<string, string> = {
  rectangle: "annotations_menu.rectangle",
  ellipse: "annotations_menu.ellipse",
};

/** The built-in shapes: the drawable ones make the shape active and choose its tool. */
const SHAPE_ENTRIES: ActionEntry[] = [
  ...BUILTIN_SHAPES.map((shape): ActionEntry => {
    const drawable = ENABLED_SHAPE_IDS.has(shape.id);
    return {
      id: `shape_${shape.id}`,
      label: SHAPE_LABELS[shape.id] ?? shape.nameKey!,
      needsDocument: true,
      alwaysDisabled: !drawable || undefined,
      run: () => {
        useShapeStore.getState().setActiveShape(shape.id);
        annotations().setActiveTool(shape.id as Tool);
      },
    };
  }),
  { id: "shape_draw_custom", label: "annotations_menu.draw_custom", needsDocument: true, alwaysDisabled: true },
];

/** Ids of the drawable shapes and of the others, in the shapes submenu's order. */
export const DRAWABLE_SHAPE_ACTIONS = BUILTIN_SHAPES.filter((s) => ENABLED_SHAPE_IDS.has(s.id)).map(
  (s) => `shape_${s.id}`,
);
export const OTHER_SHAPE_ACTIONS = BUILTIN_SHAPES.filter((s) => !ENABLED_SHAPE_IDS.has(s.id)).map(
  (s) => `shape_${s.id}`,
);

const openTextEdit = () => {
  if (!app().textEditMode) app().toggleTextEditMode();
};
const withTool = (tool: Tool) => () => openThenAct(useAppStore, () => annotations().setActiveTool(tool));

const ENTRIES: ActionEntry[] = [
  // File
  {
    id: "open",
    label: "menu.open",
    shortcut: "Ctrl+O",
    keys: [{ key: "o", ctrl: true, shift: false }],
    help: { group: "file", keys: ["Ctrl", "O"] },
    needsDocument: false,
    run: () => app().openFile(),
  },
  {
    id: "save",
    label: "menu.save",
    shortcut: "Ctrl+S",
    keys: [{ key: "s", ctrl: true, shift: false, alt: false }],
    help: { group: "file", keys: ["Ctrl", "S"] },
    needsDocument: true,
    run: () => saveFile(),
  },
  {
    id: "save_as",
    label: "menu.save_as",
    shortcut: "Ctrl+Shift+S",
    keys: [{ key: "s", ctrl: true, shift: true, alt: false }],
    help: { group: "file", keys: ["Ctrl", "Shift", "S"] },
    needsDocument: true,
    run: () => saveFileAs(),
  },
  {
    id: "print",
    label: "menu.print",
    shortcut: "Ctrl+P",
    keys: [{ key: "p", ctrl: true }],
    help: { group: "file", keys: ["Ctrl", "P"] },
    needsDocument: true,
    command: "print",
    run: () => app().openPrintDialog("all"),
  },
  {
    id: "properties",
    label: "menu.properties",
    needsDocument: true,
    command: "properties",
    dialog: always(DocumentPropertiesDialog),
  },
  {
    id: "settings",
    label: "menu.settings",
    shortcut: "Ctrl+,",
    keys: [{ key: ",", ctrl: true }],
    help: { group: "file", keys: ["Ctrl", ","] },
    needsDocument: false,
    run: () => app().setCurrentView("settings"),
  },
  {
    // Signs out when signed in, else starts the browser sign-in; the menu shows the label that
    // follows the state (ACCOUNT_SIGNED_IN_LABEL while signed in).
    id: ACCOUNT_ACTION,
    label: "ai.login_button",
    needsDocument: false,
    run: async () => {
      try {
        await (app().user ? app().logout() : app().login());
      } catch (error) {
        app().setError(describeError(error));
      }
    },
  },
  { id: "close_file", label: "menu.close_file", needsDocument: true, run: () => app().closeFile() },
  // Edit
  {
    id: "undo",
    label: "menu.undo",
    shortcut: "Ctrl+Z",
    help: { group: "edit", keys: ["Ctrl", "Z"] },
    needsDocument: true,
    run: () => annotations().undo(),
  },
  {
    id: "redo",
    label: "menu.redo",
    shortcut: "Ctrl+Y",
    help: { group: "edit", keys: ["Ctrl", "Y"] },
    needsDocument: true,
    run: () => annotations().redo(),
  },
  {
    id: "copy",
    label: "menu.copy",
    shortcut: "Ctrl+C",
    help: { group: "edit", keys: ["Ctrl", "C"] },
    needsDocument: true,
    run: () => annotations().copySelected(),
  },
  {
    id: "cut",
    label: "menu.cut",
    shortcut: "Ctrl+X",
    help: { group: "edit", keys: ["Ctrl", "X"] },
    needsDocument: true,
    run: () => annotations().cutSelected(),
  },
  {
    id: "paste",
    label: "menu.paste",
    shortcut: "Ctrl+V",
    help: { group: "edit", keys: ["Ctrl", "V"] },
    needsDocument: true,
    run: () => annotations().paste(app().currentPage),
  },
  {
    id: "delete",
    label: "menu.delete",
    shortcut: "Canc",
    help: { group: "edit", keys: ["Canc"] },
    needsDocument: true,
    run: () => annotations().deleteSelected(),
  },
  {
    id: "text_edit",
    label: "menu.edit_pdf_text",
    needsDocument: true,
    run: () => app().toggleTextEditMode(),
  },
  // View
  {
    id: "zoom_in",
    label: "toolbar.zoom_in",
    shortcut: "Ctrl++",
    needsDocument: true,
    run: () => app().setZoom(menuZoomIn(app().zoom)),
  },
  {
    id: "zoom_out",
    label: "toolbar.zoom_out",
    shortcut: "Ctrl+-",
    needsDocument: true,
    run: () => app().setZoom(menuZoomOut(app().zoom)),
  },
  { id: "fit_page", label: "toolbar.fit_page", needsDocument: true, run: () => fitCurrentPage("page") },
  { id: "single_page", label: "settings.single_page", needsDocument: true, run: () => app().setViewMode("single") },
  {
    id: "continuous_scroll",
    label: "settings.continuous_scroll",
    needsDocument: true,
    run: () => app().setViewMode("scroll"),
  },
  {
    id: "sidebar_left",
    label: "sidebar.move_left",
    needsDocument: true,
    run: () => app().setSidebarPosition("left"),
  },
  {
    id: "sidebar_right",
    label: "sidebar.move_right",
    needsDocument: true,
    run: () => app().setSidebarPosition("right"),
  },
  {
    id: "lock_viewport",
    label: "toolbar.lock_viewport",
    needsDocument: true,
    run: () => app().toggleViewportLocked(),
  },
  {
    id: "ai",
    label: "menu.ai_chat_panel",
    needsDocument: false,
    run: () => {
      if (app().currentFile === null) return app().setCurrentView("ai");
      app().setCurrentView("editor");
      app().setAiDockOpen(true);
    },
  },
  {
    id: "ai_fullscreen",
    label: "menu.ai_chat_fullscreen",
    needsDocument: false,
    run: () => app().setCurrentView("ai"),
  },
  // Keys of the document (the editing keys above are the annotation layer's)
  {
    id: "prev_page",
    label: "toolbar.prev_page",
    keys: ["ArrowLeft", "ArrowUp", "PageUp"].map((key) => ({ key, ctrl: false, alt: false })),
    help: { group: "navigation", keys: ["←"], alt: ["↑", "PageUp"] },
    needsDocument: true,
    enabledWhen: (s) => s.currentPage > 0,
    run: () => app().setCurrentPage(app().currentPage - 1),
  },
  {
    id: "next_page",
    label: "toolbar.next_page",
    keys: ["ArrowRight", "ArrowDown", "PageDown"].map((key) => ({ key, ctrl: false, alt: false })),
    help: { group: "navigation", keys: ["→"], alt: ["↓", "PageDown"] },
    needsDocument: true,
    enabledWhen: (s) => s.currentPage < lastPage(s),
    run: () => app().setCurrentPage(app().currentPage + 1),
  },
  {
    id: "first_page",
    label: "shortcuts.first_page",
    keys: [{ key: "Home", ctrl: false, alt: false }],
    help: { group: "navigation", keys: ["Home"] },
    needsDocument: true,
    run: () => app().setCurrentPage(0),
  },
  {
    id: "last_page",
    label: "shortcuts.last_page",
    keys: [{ key: "End", ctrl: false, alt: false }],
    help: { group: "navigation", keys: ["End"] },
    needsDocument: true,
    run: () => {
      // The end of the document, down to the bottom of the last page.
      window.dispatchEvent(new Event(SHOW_DOCUMENT_END_EVENT));
      app().setCurrentPage(Math.max(0, (app().pdfInfo?.page_count ?? 0) - 1));
    },
  },
  {
    id: "search",
    label: "common.search",
    shortcut: "Ctrl+F",
    keys: [{ key: "f", ctrl: true, shift: false, alt: false }],
    help: { group: "navigation", keys: ["Ctrl", "F"] },
    needsDocument: true,
    run: () => app().toggleSearch(),
  },
  {
    id: "zoom_step_in",
    label: "toolbar.zoom_in",
    keys: [
      { key: "=", ctrl: true },
      { key: "+", ctrl: true },
    ],
    help: { group: "zoom", keys: ["Ctrl", "+"] },
    needsDocument: true,
    enabledWhen: (s) => zoomInStep(s.zoom) !== s.zoom,
    run: () => app().setZoom(zoomInStep(app().zoom)),
  },
  {
    id: "zoom_step_out",
    label: "toolbar.zoom_out",
    keys: [{ key: "-", ctrl: true }],
    help: { group: "zoom", keys: ["Ctrl", "-"] },
    needsDocument: true,
    enabledWhen: (s) => zoomOutStep(s.zoom) !== s.zoom,
    run: () => app().setZoom(zoomOutStep(app().zoom)),
  },
  {
    id: "actual_size",
    // The key resets to 100 %; fitting the page is the toolbar's and the View menu's.
    label: "shortcuts.actual_size",
    keys: [{ key: "0", ctrl: true }],
    help: { group: "zoom", keys: ["Ctrl", "0"] },
    needsDocument: true,
    enabledWhen: (s) => s.zoom !== 1,
    run: () => app().setZoom(1),
  },
  {
    id: "fullscreen",
    label: "toolbar.fullscreen",
    keys: [{ key: "F11", ctrl: false, alt: false }],
    help: { group: "zoom", keys: ["F11"] },
    needsDocument: true,
    run: () => app().toggleFullscreen(),
  },
  // Help
  {
    id: "shortcuts",
    label: "shortcuts.title",
    shortcut: "Ctrl+/",
    keys: [
      { key: "/", ctrl: true },
      { key: "F1", ctrl: false },
      { key: "F1", ctrl: true },
    ],
    help: { group: "help", keys: ["Ctrl", "/"], alt: ["F1"] },
    needsDocument: false,
    run: () => void window.dispatchEvent(new Event(OPEN_SHORTCUTS_EVENT)),
  },
  {
    id: "escape",
    label: "shortcuts.close_overlays",
    keys: [{ key: "Escape", ctrl: false, alt: false }],
    help: { group: "help", keys: ["Esc"] },
    needsDocument: true,
    run: () => escapeStep(),
  },
  ...TOOL_ENTRIES,
  // Annotations
  ...(["select", "highlight", "underline", "strikethrough", "arrow", "line", "text", "freehand"] as const).map(
    annotationTool,
  ),
  {
    id: "annotation_signature",
    label: "annotations_menu.signature",
    needsDocument: true,
    run: () => void runAction("signature"),
  },
  annotationTool("sticky-note"),
  annotationTool("redact"),
  ...SHAPE_ENTRIES,
  // The home screen's recommended actions: each first lets the user open a document.
  {
    id: "home_comment",
    icon: MessageSquare,
    label: "welcome.comment",
    card: { description: "welcome.comment_desc" },
    needsDocument: false,
    run: withTool("highlight"),
  },
  {
    id: "home_sign",
    icon: PenLine,
    label: "welcome.sign_tool",
    card: { description: "welcome.sign_tool_desc" },
    needsDocument: false,
    run: withTool("signature"),
  },
  {
    id: "home_fill_sign",
    icon: FileSignature,
    label: "welcome.fill_sign",
    card: { description: "welcome.fill_sign_desc" },
    needsDocument: false,
    run: withTool("text"),
  },
  {
    id: "home_edit",
    icon: PencilLine,
    label: "welcome.edit_pdf",
    card: { description: "welcome.edit_pdf_desc" },
    needsDocument: false,
    run: () => openThenAct(useAppStore, openTextEdit),
  },
  {
    id: "home_export",
    icon: FileOutput,
    label: "welcome.export_pdf",
    card: { description: "welcome.export_pdf_desc" },
    needsDocument: false,
    dialog: whileOpen(ExportChooser),
  },
  {
    id: "home_create",
    icon: FilePlus,
    label: "welcome.create_pdf",
    card: { description: "welcome.create_pdf_desc" },
    needsDocument: false,
    // The home screen's own images-to-PDF dialog, with its own state.
    dialog: always(ImagesToPdfDialog),
  },
];

export const ACTIONS: ReadonlyMap<string, ActionEntry> = new Map(ENTRIES.map((entry) => [entry.id, entry]));

export function getAction(id: string): ActionEntry | undefined {
  return ACTIONS.get(id);
}

/**
 * The window's state as the enabled-when rules read it. A document counts as open in any view
 * for the menus (the menu bar is shown in the assistant view too), only in the editor for keys.
 */
export function currentActionState(editorOnly = false): ActionState {
  const s = app();
  return {
    hasDocument: s.currentFile !== null && (!editorOnly || s.currentView === "editor"),
    currentPage: s.currentPage,
    pageCount: s.pdfInfo?.page_count ?? 0,
    zoom: s.zoom,
  };
}

export const isAvailable = (entry: ActionEntry) => entry.available !== false;

/** Shown, and choosable in this state. */
export function isEnabled(entry: ActionEntry, state: ActionState = currentActionState()): boolean {
  if (!isAvailable(entry) || entry.alwaysDisabled) return false;
  if (entry.needsDocument && !state.hasDocument) return false;
  return entry.enabledWhen?.(state) ?? true;
}

/** The action is built: a reader may offer it. */
export function isActionAvailable(id: string): boolean {
  const entry = getAction(id);
  return entry !== undefined && isAvailable(entry);
}

type DialogOpener = (id: string) => void;
const dialogOpeners = new Set<DialogOpener>();
type FailureListener = (text: string) => void;
const failureListeners = new Set<FailureListener>();

/** The host's way to be told which dialog to open; returns the disposer. */
export function onOpenDialog(open: DialogOpener): () => void {
  dialogOpeners.add(open);
  return () => dialogOpeners.delete(open);
}

/** The host's way to be told of a failure an action resolved with; returns the disposer. */
export function onActionFailure(listener: FailureListener): () => void {
  failureListeners.add(listener);
  return () => failureListeners.delete(listener);
}

/** Carries out an entry without the checks: its dialog opens or its action runs. */
export function performAction(entry: ActionEntry): void {
  if (entry.dialog) {
    for (const open of dialogOpeners) open(entry.id);
    return;
  }
  const result = entry.run?.();
  if (result instanceof Promise) {
    void result.then((text) => {
      if (typeof text === "string" && text !== "") for (const listener of failureListeners) listener(text);
    });
  }
}

/**
 * Runs an action when it is available and enabled; returns whether it ran. An action with a
 * command name is sent as the "quiva-menu" event, which the tool dialog host carries out.
 */
export function runAction(id: string, state: ActionState = currentActionState()): boolean {
  const entry = getAction(id);
  if (!entry || !isEnabled(entry, state)) return false;
  if (entry.command) dispatchMenuCommand(entry.command);
  else performAction(entry);
  return true;
}

/** The entry the "quiva-menu" event names, when it is built. */
export function actionForCommand(command: string): ActionEntry | undefined {
  for (const entry of ACTIONS.values()) if (entry.command === command && isAvailable(entry)) return entry;
  return undefined;
}

/**
 * Escape on the page: a selected annotation is deselected first, then an open search bar is
 * closed; only then does the document close.
 */
function escapeStep(): void {
  if (annotations().selectedId !== null) return annotations().selectAnnotation(null);
  if (app().searchOpen) return app().toggleSearch();
  app().closeFile();
}
