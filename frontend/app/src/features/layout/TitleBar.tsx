import { Copy, Minus, Moon, Square, Sun, X } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { isDesktopShell } from "../../bridge/bridge";
import { appWindow } from "../../bridge/plugins";
import { IconButton } from "../../components/IconButton";
import { fileName, useAppStore } from "../../state/appStore";
import { SignInButton } from "../account/SignInButton";

type WindowMethod = "minimize" | "toggleMaximize" | "close";

function callWindow(method: WindowMethod) {
  appWindow[method]().catch((error: unknown) => console.warn(`[TitleBar] window.${method} failed:`, error));
}

/** The mark beside the title: a page with a folded corner. */
function LogoMark() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M3 1.5h7l3 3v10H3z" fill="var(--color-primary)" />
      <path d="M10 1.5v3h3" fill="none" stroke="var(--color-primary-foreground)" strokeOpacity="0.6" />
    </svg>
  );
}

/** How long the window's size rests before its maximised state is asked again. */
const RESIZE_SETTLE_MS = 100;

/**
 * Whether the window is maximised, asked of the shell at start and after every change of the
 * window's size (maximising and restoring change it, whoever asked for them).
 */
function useMaximized(desktop: boolean): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!desktop) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const ask = () =>
      appWindow.isMaximized().then(
        (value) => {
          if (live) setMaximized(value === true);
        },
        () => {},
      );
    const onResize = () => {
      clearTimeout(timer);
      timer = setTimeout(ask, RESIZE_SETTLE_MS);
    };
    void ask();
    window.addEventListener("resize", onResize);
    return () => {
      live = false;
      clearTimeout(timer);
      window.removeEventListener("resize", onResize);
    };
  }, [desktop]);
  return maximized;
}

/** The window's own title bar: logo, title and file name as the drag region, theme and window buttons. */
export function TitleBar() {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  const theme = useAppStore((s) => s.theme);
  const toggleTheme = useAppStore((s) => s.toggleTheme);
  const desktop = isDesktopShell();
  const themeLabel = theme === "dark" ? t("titlebar.light_mode") : t("titlebar.dark_mode");
  const maximized = useMaximized(desktop);

  // The window's own title (task bar, window list) names the open document.
  useEffect(() => {
    document.title = currentFile ? `${fileName(currentFile)} — Quiva` : "Quiva";
  }, [currentFile]);

  const startDrag = (e: React.MouseEvent) => {
    if (e.button !== 0 || !desktop) return;
    if ((e.target as HTMLElement).closest("button")) return;
    if (e.detail === 2) callWindow("toggleMaximize");
    else
      appWindow
        .startDragging()
        .catch((error: unknown) => console.warn("[TitleBar] window.startDragging failed:", error));
  };

  return (
    <header
      data-drag-region
      onMouseDown={startDrag}
      className="flex h-9 shrink-0 items-center justify-between border-b border-border bg-background/80 select-none"
    >
      <div data-drag-region className="flex min-w-0 items-center gap-2.5 pl-3">
        <LogoMark />
        <div data-drag-region className="flex min-w-0 flex-col leading-none">
          <span className="text-xs font-semibold tracking-tight">Quiva</span>
          {currentFile && (
            <span className="mt-0.5 max-w-[40vw] truncate text-[10px] text-muted-foreground">
              {fileName(currentFile)}
            </span>
          )}
        </div>
      </div>
      <div className="flex items-center">
        <SignInButton />
        <IconButton look="titleBar" label={themeLabel} onClick={toggleTheme}>
          {theme === "dark" ? <Sun size={14} aria-hidden="true" /> : <Moon size={14} aria-hidden="true" />}
        </IconButton>
        <IconButton
          look="titleBar"
          label={t("titlebar.minimize")}
          disabled={!desktop}
          onClick={() => callWindow("minimize")}
        >
          <Minus size={14} aria-hidden="true" />
        </IconButton>
        <IconButton
          look="titleBar"
          label={t(maximized ? "titlebar.restore" : "titlebar.maximize")}
          disabled={!desktop}
          onClick={() => callWindow("toggleMaximize")}
        >
          {maximized ? <Copy size={12} aria-hidden="true" /> : <Square size={12} aria-hidden="true" />}
        </IconButton>
        <IconButton
          look="titleBarDanger"
          label={t("titlebar.close")}
          disabled={!desktop}
          onClick={() => callWindow("close")}
        >
          <X size={14} aria-hidden="true" />
        </IconButton>
      </div>
    </header>
  );
}
