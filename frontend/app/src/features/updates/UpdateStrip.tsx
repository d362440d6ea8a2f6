// The thin strip at the bottom of the main column that shows the whole update flow: the check
// once per start, a check on request, the offer, the download with its progress, the update
// readied for the next start, errors and the retry.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { AlertTriangle, Download, Loader2, RotateCw, X } from "lucide-react";
import { isDesktopShell } from "../../bridge/bridge";
import { appWindow } from "../../bridge/plugins";
import { describeError } from "../../state/describeError";
import { readCheckUpdates } from "../../state/preferences";
import { CHECK_UPDATES_NOW_EVENT } from "./events";
import type { UpdateInfo } from "./updaterClient";

type StripState =
  | { phase: "idle" }
  | { phase: "checking" }
  | { phase: "available"; update: UpdateInfo }
  | { phase: "downloading"; update: UpdateInfo; downloaded: number; total: number | null }
  | { phase: "ready"; update: UpdateInfo }
  | { phase: "error"; message: string };

const loadClient = () => import("./updaterClient");

/** The percentage shown for a download, or null when the total is unknown. */
export function downloadPercent(downloaded: number, total: number | null): number | null {
  if (!total) return null;
  return Math.min(100, Math.round((downloaded / total) * 100));
}

export function UpdateStrip() {
  const { t } = useTranslation();
  const [state, setState] = useState<StripState>({ phase: "idle" });
  const [dismissed, setDismissed] = useState(false);
  const latestCheck = useRef(0);
  const shown = useRef(false);
  const autoChecked = useRef(false);

  const manualCheck = useCallback(async () => {
    const number = ++latestCheck.current;
    setDismissed(false);
    if (!isDesktopShell()) {
      setState({ phase: "error", message: t("app.browser_preview_description") });
      return;
    }
    setState({ phase: "checking" });
    try {
      const update = await (await loadClient()).checkForUpdate();
      if (number !== latestCheck.current) return;
      setState(update ? { phase: "available", update } : { phase: "error", message: t("update.up_to_date") });
    } catch (error) {
      if (number !== latestCheck.current) return;
      setState({ phase: "error", message: describeError(error) });
    }
  }, [t]);

  useEffect(() => {
    shown.current = true;
    const onCheckNow = () => void manualCheck();
    window.addEventListener(CHECK_UPDATES_NOW_EVENT, onCheckNow);
    if (!autoChecked.current) {
      autoChecked.current = true;
      if (isDesktopShell() && readCheckUpdates()) {
        const number = ++latestCheck.current;
        loadClient()
          .then((client) => client.checkForUpdate())
          .then(
            (update) => {
              if (!shown.current || number !== latestCheck.current || !update) return;
              setDismissed(false);
              setState({ phase: "available", update });
            },
            () => {},
          );
      }
    }
    return () => {
      shown.current = false;
      window.removeEventListener(CHECK_UPDATES_NOW_EVENT, onCheckNow);
    };
  }, [manualCheck]);

  const install = async (update: UpdateInfo) => {
    setState({ phase: "downloading", update, downloaded: 0, total: null });
    try {
      const client = await loadClient();
      const result = await client.downloadAndInstall((event, readied) => {
        if (event.event === "Started") {
          setState((s) =>
            s.phase === "downloading" ? { ...s, downloaded: 0, total: event.data.contentLength ?? null } : s,
          );
        } else if (event.event === "Progress") {
          setState((s) =>
            s.phase === "downloading" ? { ...s, downloaded: s.downloaded + event.data.chunkLength } : s,
          );
        } else {
          setState({ phase: "ready", update: readied });
        }
      });
      if (!result) {
        setState({ phase: "idle" });
        return;
      }
      setState({ phase: "ready", update: result });
    } catch (error) {
      setState({ phase: "error", message: describeError(error) });
    }
  };

  const closeAndUpdate = async () => {
    try {
      await appWindow.close();
    } catch (error) {
      setState({ phase: "error", message: describeError(error) });
    }
  };

  if (state.phase === "idle" || dismissed) return null;
  const isError = state.phase === "error";
  const button = "h-6 shrink-0 rounded-md px-2 text-[12px] font-medium";
  return (
    <div
      role="status"
      aria-live="polite"
      data-update-strip={state.phase}
      className={
        "flex h-9 shrink-0 items-center gap-2 border-t px-3 text-[12px] " +
        (isError
          ? "border-destructive/40 bg-destructive/10 text-destructive"
          : "border-primary/30 bg-primary/10 text-foreground")
      }
    >
      {state.phase === "checking" && (
        <>
          <Loader2 className="h-3.5 w-3.5 shrink-0 animate-spin" aria-hidden />
          <span>{t("update.checking")}</span>
        </>
      )}
      {state.phase === "available" && (
        <>
          <Download className="h-3.5 w-3.5 shrink-0" aria-hidden />
          <span className="min-w-0 truncate">{t("update.available", { version: state.update.version })}</span>
          <button
            type="button"
            className={`${button} bg-primary text-primary-foreground hover:bg-primary/90`}
            onClick={() => void install(state.update)}
          >
            {t("update.install")}
          </button>
        </>
      )}
      {state.phase === "downloading" && <DownloadProgress downloaded={state.downloaded} total={state.total} />}
      {state.phase === "ready" && (
        <>
          <RotateCw className="h-3.5 w-3.5 shrink-0" aria-hidden />
          <span className="min-w-0 truncate">{t("update.ready", { version: state.update.version })}</span>
          <button
            type="button"
            className={`${button} bg-primary text-primary-foreground hover:bg-primary/90`}
            onClick={() => void closeAndUpdate()}
          >
            {t("update.restart")}
          </button>
        </>
      )}
      {state.phase === "error" && (
        <>
          <AlertTriangle className="h-3.5 w-3.5 shrink-0" aria-hidden />
          <span className="selectable min-w-0 truncate" title={state.message}>
            {state.message}
          </span>
          <button
            type="button"
            className={`${button} border border-destructive/40 hover:bg-destructive/10`}
            onClick={() => void manualCheck()}
          >
            {t("update.retry")}
          </button>
        </>
      )}
      <button
        type="button"
        aria-label={t("common.close")}
        className="ml-auto flex h-6 w-6 shrink-0 items-center justify-center rounded-md hover:bg-secondary"
        onClick={() => setDismissed(true)}
      >
        <X className="h-3.5 w-3.5" aria-hidden />
      </button>
    </div>
  );
}

function DownloadProgress({ downloaded, total }: { downloaded: number; total: number | null }) {
  const { t } = useTranslation();
  const percent = downloadPercent(downloaded, total);
  return (
    <>
      <Loader2 className="h-3.5 w-3.5 shrink-0 animate-spin" aria-hidden />
      <span>{t("update.downloading")}</span>
      <progress
        className="h-1.5 w-40 shrink-0 accent-primary"
        aria-label={t("update.downloading")}
        max={100}
        {...(percent === null ? {} : { value: percent })}
      />
      {percent !== null && <span className="tabular-nums">{percent}%</span>}
    </>
  );
}
