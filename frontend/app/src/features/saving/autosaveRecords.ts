// The annotation auto-save records in local storage: one per document path and file version,
// under "quiva-autosave:" + path + ":" + version, holding the pending annotations as [id, record]
// pairs. A record is only meaningful for the version it names.
import { readRaw, removeRaw } from "../../state/preferences";

export const AUTOSAVE_PREFIX = "quiva-autosave:";

export interface AutosaveRecord<A = unknown> {
  timestamp: number;
  fileVersion: number;
  annotations: [string, A][];
}

export const autosaveKey = (path: string, version: number) => `${AUTOSAVE_PREFIX}${path}:${version}`;

/** The path and version a record's key names; null for any other key. Paths may hold ":". */
export function parseAutosaveKey(key: string): { path: string; version: number } | null {
  if (!key.startsWith(AUTOSAVE_PREFIX)) return null;
  const rest = key.slice(AUTOSAVE_PREFIX.length);
  const colon = rest.lastIndexOf(":");
  if (colon <= 0) return null;
  const version = rest.slice(colon + 1);
  if (!/^\d+$/.test(version)) return null;
  return { path: rest.slice(0, colon), version: Number(version) };
}

/** Every key of local storage; none when storage cannot be read. */
function storageKeys(): string[] {
  try {
    const storage = globalThis.localStorage;
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key !== null) keys.push(key);
    }
    return keys;
  } catch {
    return [];
  }
}

/** Writes the record of a document version; false when storage refused it (for example full). */
export function writeAnnotationAutosave<A>(
  path: string,
  version: number,
  annotations: Record<string, A>,
  now = Date.now(),
): boolean {
  const record: AutosaveRecord<A> = { timestamp: now, fileVersion: version, annotations: Object.entries(annotations) };
  try {
    globalThis.localStorage.setItem(autosaveKey(path, version), JSON.stringify(record));
    return true;
  } catch (error) {
    console.error("Auto-save failed:", error);
    return false;
  }
}

/** The record of a document version: null when missing, unreadable or without an annotation list. */
export function loadAnnotationAutosave<A = unknown>(path: string, version: number): AutosaveRecord<A> | null {
  const text = readRaw(autosaveKey(path, version));
  if (text === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    console.error("Failed to load autosave:", error);
    return null;
  }
  if (parsed === null || typeof parsed !== "object") return null;
  const record = parsed as Partial<AutosaveRecord<A>>;
  if (!Array.isArray(record.annotations)) return null;
  const annotations = record.annotations.filter(
    (entry): entry is [string, A] =>
      Array.isArray(entry) && typeof entry[0] === "string" && entry[1] !== null && typeof entry[1] === "object",
  );
  return {
    timestamp: typeof record.timestamp === "number" ? record.timestamp : 0,
    fileVersion: typeof record.fileVersion === "number" ? record.fileVersion : version,
    annotations,
  };
}

export function clearAnnotationAutosave(path: string, version: number): void {
  try {
    globalThis.localStorage.removeItem(autosaveKey(path, version));
  } catch (error) {
    console.error("Failed to clear autosave:", error);
  }
}

/** Removes the records of every version of `path`. */
export function clearAutosavesOf(path: string): void {
  if (!path) return;
  for (const key of storageKeys()) {
    if (parseAutosaveKey(key)?.path === path) removeRaw(key);
  }
}

/** The paths that have at least one record, each once. */
export function autosavedPaths(): string[] {
  const paths = new Set<string>();
  for (const key of storageKeys()) {
    const parsed = parseAutosaveKey(key);
    if (parsed) paths.add(parsed.path);
  }
  return [...paths];
}

/** Whether a file is there: "gone" only when the answer says so for certain. */
export type Presence = "present" | "gone" | "unknown";

/**
 * Removes the records of files that no longer exist. Each path is asked once; a path whose
 * answer is uncertain (an unreadable folder, a failed call) keeps its records.
 */
export async function pruneMissingAutosaves(presence: (path: string) => Promise<Presence>): Promise<string[]> {
  const pruned: string[] = [];
  for (const path of autosavedPaths()) {
    let answer: Presence;
    try {
      answer = await presence(path);
    } catch {
      answer = "unknown";
    }
    if (answer === "gone") {
      clearAutosavesOf(path);
      pruned.push(path);
    }
  }
  return pruned;
}
