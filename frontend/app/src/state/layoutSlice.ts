// The window's layout and look: theme, the current view, sidebar and assistant dock, the view
// mode and viewport lock, text editing, the print dialog, and full screen.
import { appWindow } from "../bridge/plugins";
import type { Slice } from "./slice";

export type Theme = "dark" | "light";
export type View = "editor" | "ai" | "settings";
export type ViewMode = "single" | "scroll";

export interface LayoutData {
  theme: Theme;
  currentView: View;
  sidebarTab: string;
  sidebarPosition: "left" | "right";
  aiDockOpen: boolean;
  viewMode: ViewMode;
  viewportLocked: boolean;
  textEditMode: boolean;
  printDialogOpen: boolean;
  printDialogMode: string;
}

export interface LayoutActions {
  toggleTheme(): void;
  setCurrentView(view: View): void;
  setSidebarTab(tab: string): void;
  setSidebarPosition(position: "left" | "right"): void;
  toggleSidebarPosition(): void;
  setAiDockOpen(open: boolean): void;
  toggleAiDock(): void;
  setViewMode(mode: ViewMode): void;
  toggleViewportLocked(): void;
  toggleTextEditMode(): void;
  toggleFullscreen(): Promise<void>;
  openPrintDialog(mode?: string): void;
  closePrintDialog(): void;
}

function applyThemeClass(theme: Theme): void {
  if (typeof document === "undefined") return;
  const root = document.documentElement;
  root.classList.remove(theme === "dark" ? "light" : "dark");
  root.classList.add(theme);
}

export const createLayoutSlice: Slice<LayoutData & LayoutActions> = (set, get) => ({
  theme: "dark",
  currentView: "editor",
  sidebarTab: "thumbnails",
  sidebarPosition: "right",
  aiDockOpen: true,
  viewMode: "single",
  viewportLocked: false,
  textEditMode: false,
  printDialogOpen: false,
  printDialogMode: "all",

  toggleTheme() {
    const theme: Theme = get().theme === "dark" ? "light" : "dark";
    set({ theme });
    applyThemeClass(theme);
  },

  setCurrentView: (currentView) => set({ currentView }),
  setSidebarTab: (sidebarTab) => set({ sidebarTab }),
  setSidebarPosition: (sidebarPosition) => set({ sidebarPosition }),
  toggleSidebarPosition: () => set({ sidebarPosition: get().sidebarPosition === "left" ? "right" : "left" }),
  setAiDockOpen: (aiDockOpen) => set({ aiDockOpen }),
  toggleAiDock: () => set({ aiDockOpen: !get().aiDockOpen }),
  setViewMode: (viewMode) => set({ viewMode }),
  toggleViewportLocked: () => set({ viewportLocked: !get().viewportLocked }),
  toggleTextEditMode: () => set({ textEditMode: !get().textEditMode }),

  async toggleFullscreen() {
    try {
      const fullscreen = await appWindow.isFullscreen();
      await appWindow.setFullscreen(!fullscreen);
    } catch (error) {
      console.error("toggle fullscreen failed:", error);
    }
  },

  openPrintDialog: (mode = "all") => set({ printDialogOpen: true, printDialogMode: mode }),
  closePrintDialog: () => set({ printDialogOpen: false }),
});
