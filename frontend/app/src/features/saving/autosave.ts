// The two safety nets beside Save: the timed auto-save, which runs Save at the interval of the
// settings, and the annotation auto-save, which keeps a record of the current document's pending
// annotations 1.5 s after each change, with the status the status bar shows.
import { useSyncExternalStore } from "react";
import { useAppStore } from "../../state/appStore";
import {
  KEYS,
  readAutoSave,
  readAutoSaveAnnotations,
  readNumber,
  SETTINGS_CHANGED_EVENT,
} from "../../state/preferences";
import { useAnnotationStore } from "../annotations/annotationStore";
import type { AnnotationMap } from "../annotations/model";
import { writeAnnotationAutosave } from "./autosaveRecords";
import { saveFile, type SavingStores } from "./saving";

export const ANNOTATION_AUTOSAVE_DELAY_MS = 1500;
export const SAVED_STATUS_MS = 2000;

const pageStores: SavingStores = { app: useAppStore, annotations: useAnnotationStore };

/** Calls `listener` when `keys` change: in this page (settings-changed event) or in another (storage). */
function onPreferenceChange(keys: readonly string[], listener: () => void): () => void {
  const onSettings = (e: Event) => {
    const key = (e as CustomEvent<{ key?: unknown } | null>).detail?.key;
    if (typeof key === "string" && keys.includes(key)) listener();
  };
  const onStorage = (e: StorageEvent) => {
    if (e.key === null || keys.includes(e.key)) listener();
  };
  window.addEventListener(SETTINGS_CHANGED_EVENT, onSettings);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(SETTINGS_CHANGED_EVENT, onSettings);
    window.removeEventListener("storage", onStorage);
  };
}

/** The timed auto-save's period in ms, or null for none (off, or an interval of 0 or no number). */
export function timedAutosavePeriod(): number | null {
  if (!readAutoSave()) return null;
  const minutes = readNumber(KEYS.autoSaveInterval, 5);
  return minutes > 0 ? minutes * 60_000 : null;
}

/** Runs Save on the current document at every period; restarts when either setting changes. */
export function startTimedAutosave(stores: SavingStores = pageStores): () => void {
  let timer: number | undefined;
  const start = () => {
    window.clearInterval(timer);
    timer = undefined;
    const period = timedAutosavePeriod();
    if (period === null) return;
    timer = window.setInterval(() => {
      if (stores.app.getState().currentFile) void saveFile(stores, { timed: true });
    }, period);
  };
  start();
  const stop = onPreferenceChange([KEYS.autoSave, KEYS.autoSaveInterval], start);
  return () => {
    stop();
    window.clearInterval(timer);
  };
}

// The annotation auto-save's status: "saved" for one document version, for 2 s.
type Status = { status: "saved" | "idle"; identity: string | null };
let status: Status = { status: "idle", identity: null };
const statusListeners = new Set<() => void>();
function setStatus(next: Status): void {
  status = next;
  for (const listener of statusListeners) listener();
}

const identityOf = (path: string | null, version: number) => JSON.stringify([path, version]);

/**
 * Writes the current document's record 1500 ms after the last change of its annotations, of the
 * document or its version, or of the setting, while the store holds unsaved changes and the
 * setting is on. One writer runs for the page.
 */
export function startAnnotationAutosave(stores: SavingStores = pageStores): () => void {
  let timer: number | undefined;
  let statusTimer: number | undefined;
  let seen: [AnnotationMap, string | null, number, boolean] | null = null;

  const write = () => {
    timer = undefined;
    const { currentFile, fileVersion } = stores.app.getState();
    const annotations = stores.annotations.getState();
    if (!currentFile || annotations.currentPath !== currentFile || !annotations.isDirty) return;
    if (!readAutoSaveAnnotations()) return;
    const identity = identityOf(currentFile, fileVersion);
    window.clearTimeout(statusTimer);
    if (writeAnnotationAutosave(currentFile, fileVersion, annotations.annotations)) {
      setStatus({ status: "saved", identity });
      statusTimer = window.setTimeout(() => setStatus({ status: "idle", identity: null }), SAVED_STATUS_MS);
    } else {
      setStatus({ status: "idle", identity: null });
    }
  };

  const check = (settingChanged = false) => {
    const { currentFile, fileVersion } = stores.app.getState();
    const { annotations, isDirty } = stores.annotations.getState();
    const enabled = readAutoSaveAnnotations();
    const next: typeof seen = [annotations, currentFile, fileVersion, enabled];
    const changed = settingChanged || seen === null || next.some((v, i) => v !== seen![i]);
    seen = next;
    if (!changed) return;
    window.clearTimeout(timer);
    timer = undefined;
    if (currentFile && isDirty && enabled) timer = window.setTimeout(write, ANNOTATION_AUTOSAVE_DELAY_MS);
  };

  const unsubscribeApp = stores.app.subscribe(() => check());
  const unsubscribeAnnotations = stores.annotations.subscribe(() => check());
  const stopSetting = onPreferenceChange([KEYS.autoSaveAnnotations], () => check(true));
  check();
  return () => {
    unsubscribeApp();
    unsubscribeAnnotations();
    stopSetting();
    window.clearTimeout(timer);
    window.clearTimeout(statusTimer);
  };
}

/** "saved" while the last record written is the current document version's, else "idle". */
export function useAnnotationAutosave(): "saved" | "idle" {
  const identity = useAppStore((s) => identityOf(s.currentFile, s.fileVersion));
  const current = useSyncExternalStore(
    (listener) => {
      statusListeners.add(listener);
      return () => statusListeners.delete(listener);
    },
    () => status,
  );
  return current.status === "saved" && current.identity === identity ? "saved" : "idle";
}
