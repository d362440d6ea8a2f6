// The top of the interface: global listeners, the three views and the notices around them.
import * as Tooltip from "@radix-ui/react-tooltip";
import { useEffect, useState } from "react";
import { BrowserPreviewBanner } from "../../components/BrowserPreviewBanner";
import { lazyPart } from "../../components/lazyPart";
import { useAppStore, type AppStoreHook } from "../../state/appStore";
import { KEYS, readRaw } from "../../state/preferences";
import { applyStoredAppearance } from "../../theme/appearance";
import { SearchBar } from "../search/SearchBar";
import { PageSidebar } from "../sidebar/PageSidebar";
import { PropertiesPanel } from "../properties/PropertiesPanel";
import { ToolRail } from "../rail/ToolRail";
import { HomeScreen } from "../home/HomeScreen";
import { UpdateStrip } from "../updates/UpdateStrip";
import { useAnnotationStore } from "../annotations/annotationStore";
import { startAccountListeners } from "../account/accountListeners";
import { restoreSession } from "../account/session";
import { hasUnsavedAnnotations } from "../saving/annotationAccess";
import { startAnnotationAutosave, startTimedAutosave } from "../saving/autosave";
import { AutosaveRestoreDialog } from "../saving/AutosaveRestoreDialog";
import { previousExitWasClean, startCleanExitMarker } from "../saving/cleanExit";
import { pruneAutosavesOfMissingFiles } from "../saving/pruneAutosaves";
import { ToolDialogHost } from "../tools/ToolDialogHost";
import { DocumentViewer } from "../viewer/DocumentViewer";
import { AssistantDock } from "../assistant/panel/AssistantDock";
import { StatusBar } from "../viewer/StatusBar";
import { startDesktopListeners } from "./desktopListeners";
import { DocumentToolbar } from "./DocumentToolbar";
import { EditorErrorBoundary } from "./EditorErrorBoundary";
import { InputModeTracker } from "./InputModeTracker";
import { editingKey } from "../annotations/annotationKeys";
import { isEditableTarget, keyAction, overlayOpen } from "./keyboard";
import { MenuBar } from "./MenuBar";
import { currentActionState, OPEN_SHORTCUTS_EVENT, runAction } from "../actions/registry";
import { Notices } from "./Notices";
import { ShortcutsDialog } from "./ShortcutsDialog";
import { TabStrip } from "./TabStrip";
import { TitleBar } from "./TitleBar";
import { UnreadableDocument } from "./UnreadableDocument";

// The views the first screen does not show, each a chunk of its own; the place holder keeps the
// view's frame while its chunk loads.
const viewFrame = <div className="flex min-h-0 flex-1 flex-col" />;
const SettingsView = lazyPart(() => import("../settings/SettingsView").then((m) => m.SettingsView), viewFrame);
const AssistantWorkbench = lazyPart(
  () => import("../assistant/panel/AssistantWorkbench").then((m) => m.AssistantWorkbench),
  viewFrame,
);

export const SHARE_ERROR_EVENT = "quiva-share-error";
const TEXT_EDIT_HINT_MS = 3500;

/** Drops on the web view never navigate; the first PDF with a native path is opened. */
function startWindowDrop(store: AppStoreHook): () => void {
  const onDragOver = (e: DragEvent) => {
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = "copy";
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    for (const file of Array.from(e.dataTransfer?.files ?? [])) {
      const path = (file as File & { path?: unknown }).path;
      if (file.name.toLowerCase().endsWith(".pdf") && typeof path === "string" && path !== "") {
        void store.getState().openFileFromPath(path);
        return;
      }
    }
  };
  window.addEventListener("dragover", onDragOver);
  window.addEventListener("drop", onDrop);
  return () => {
    window.removeEventListener("dragover", onDragOver);
    window.removeEventListener("drop", onDrop);
  };
}

/** A press on a dialog's backdrop closes the dialog, as Escape does. */
function startBackdropRule(): () => void {
  const onPointerDown = (e: PointerEvent) => {
    if (e.target instanceof Element && e.target.closest(".quiva-overlay")) {
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    }
  };
  document.addEventListener("pointerdown", onPointerDown);
  return () => document.removeEventListener("pointerdown", onPointerDown);
}

/**
 * In text-edit mode the annotation delete, undo and redo keys are held back: the press only
 * shows the hint that says so.
 */
function startTextEditHint(store: AppStoreHook, showHint: () => void): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.defaultPrevented || !store.getState().textEditMode) return;
    if (isEditableTarget(e.target) || overlayOpen()) return;
    const key = editingKey(e);
    if (key !== "delete" && key !== "undo" && key !== "redo") return;
    e.preventDefault();
    showHint();
  };
  window.addEventListener("keydown", onKey);
  return () => window.removeEventListener("keydown", onKey);
}

function startKeyboard(toggleShortcuts: () => void): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.defaultPrevented) return;
    const id = keyAction(e, currentActionState(true), overlayOpen());
    // The shortcuts dialog's own keys also close it.
    const shortcutsDialog = document.querySelector('[role="dialog"][data-quiva-shortcuts]');
    if (shortcutsDialog && keyAction(e, currentActionState(true), false) === "shortcuts") {
      e.preventDefault();
      return toggleShortcuts();
    }
    if (!id) return;
    e.preventDefault();
    if (id === "shortcuts") return toggleShortcuts();
    runAction(id, currentActionState(true));
  };
  window.addEventListener("keydown", onKey);
  return () => window.removeEventListener("keydown", onKey);
}

function MainArea() {
  const currentFile = useAppStore((s) => s.currentFile);
  const tab = useAppStore((s) => s.openTabs[s.activeTabIndex]);
  if (!currentFile) return <HomeScreen />;
  if (tab?.path === currentFile && tab.unreadable)
    return <UnreadableDocument name={tab.name} reason={tab.unreadable} />;
  return <DocumentViewer key={currentFile} path={currentFile} />;
}

function EditorView() {
  const currentFile = useAppStore((s) => s.currentFile);
  // The search bar and the page sidebar belong to a document the engine could read.
  const readable = useAppStore((s) => {
    const tab = s.openTabs[s.activeTabIndex];
    return s.currentFile !== null && !(tab?.path === s.currentFile && tab.unreadable);
  });
  const setSidebarTab = useAppStore((s) => s.setSidebarTab);
  const setCurrentView = useAppStore((s) => s.setCurrentView);
  return (
    <>
      <MenuBar />
      <ToolDialogHost />
      <TabStrip />
      {currentFile && <DocumentToolbar />}
      <EditorErrorBoundary
        onReset={() => {
          setSidebarTab("thumbnails");
          setCurrentView("editor");
        }}
      >
        <div className="flex min-h-0 flex-1">
          {readable && <ToolRail />}
          <main className={readable ? "app-main min-w-0 flex-col" : "app-main min-w-0"}>
            {readable && <SearchBar />}
            <MainArea />
          </main>
          {currentFile && <AssistantDock />}
          {readable && <PropertiesPanel />}
          {readable && <PageSidebar />}
        </div>
      </EditorErrorBoundary>
      <StatusBar />
    </>
  );
}

export function AppRoot({ store = useAppStore }: { store?: AppStoreHook }) {
  const [shareError, setShareError] = useState<string | null>(null);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  // 0 while hidden; every showing counts up, so a press while it is shown restarts its time.
  const [textEditHint, setTextEditHint] = useState(0);
  const currentView = useAppStore((s) => s.currentView);
  const currentFile = useAppStore((s) => s.currentFile);
  const fileVersion = useAppStore((s) => s.fileVersion);
  // Read once, before this run's marker replaces the last one.
  const [recover] = useState(() => !previousExitWasClean(readRaw(KEYS.lastExitClean)));

  useEffect(() => {
    const onShareError = (e: Event) => {
      const detail = (e as CustomEvent<unknown>).detail;
      if (typeof detail === "string" && detail !== "") setShareError(detail);
    };
    const onOpenShortcuts = () => setShortcutsOpen(true);
    // The signed-in user first, before any other start-up work.
    void restoreSession();
    applyStoredAppearance();
    window.addEventListener(SHARE_ERROR_EVENT, onShareError);
    window.addEventListener(OPEN_SHORTCUTS_EVENT, onOpenShortcuts);
    void pruneAutosavesOfMissingFiles();
    const disposers = [
      startCleanExitMarker(() => hasUnsavedAnnotations(useAnnotationStore)),
      startAnnotationAutosave(),
      startTimedAutosave(),
      startDesktopListeners(store),
      startAccountListeners(),
      startWindowDrop(store),
      startBackdropRule(),
      startTextEditHint(store, () => setTextEditHint((n) => n + 1)),
      startKeyboard(() => setShortcutsOpen((open) => !open)),
    ];
    return () => {
      window.removeEventListener(SHARE_ERROR_EVENT, onShareError);
      window.removeEventListener(OPEN_SHORTCUTS_EVENT, onOpenShortcuts);
      for (const dispose of disposers) dispose();
    };
  }, [store]);

  useEffect(() => {
    if (!textEditHint) return;
    const timer = window.setTimeout(() => setTextEditHint(0), TEXT_EDIT_HINT_MS);
    return () => window.clearTimeout(timer);
  }, [textEditHint]);

  return (
    <Tooltip.Provider delayDuration={400}>
      <InputModeTracker />
      <div className="app-root">
        <TitleBar />
        <BrowserPreviewBanner />
        {currentView === "ai" ? (
          <>
            <MenuBar />
            <AssistantWorkbench />
          </>
        ) : currentView === "settings" ? (
          <SettingsView />
        ) : (
          <EditorView />
        )}
        <UpdateStrip />
      </div>
      <Notices
        shareError={shareError}
        onDismissShareError={() => setShareError(null)}
        textEditHint={textEditHint > 0}
        onDismissTextEditHint={() => setTextEditHint(0)}
      />
      {currentFile && (
        <AutosaveRestoreDialog
          key={`${currentFile}:${fileVersion}`}
          path={currentFile}
          version={fileVersion}
          recover={recover}
        />
      )}
      <ShortcutsDialog open={shortcutsOpen} onOpenChange={setShortcutsOpen} />
    </Tooltip.Provider>
  );
}
