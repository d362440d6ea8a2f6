// The assistant's session per open document (which file it reads, which pages the model has
// seen) and the document's local index, built from the native page texts 40 pages at a time.
import * as native from "../../../bridge/commands";
import { useAppStore } from "../../../state/appStore";
import { AssistantError } from "../service/failures";
import {
  IndexBuilder,
  fromMessage,
  passagesOf,
  type BuiltIndex,
  type BuiltMessage,
  type WorkerRequest,
} from "./indexBuilder";
import { publishIndexing } from "./events";
import type { AnnotationMap } from "../../annotations/model";
import type { DocumentIndex, PageText } from "./types";

export const PAGES_PER_CALL = 40;

export interface AssistantDocSession {
  originalPath: string;
  workingPath: string;
  dirty: boolean;
  fileVersion: number;
  pageCount: number;
  pagesRead: Set<number>;
  index: DocumentIndex | null;
  indexing: Promise<DocumentIndex> | null;
  /** The original's annotations when the working copy was made (the same records), or null. */
  baseAnnotations: AnnotationMap | null;
}

/** The document on screen as the assistant sees it, or null when none is open. */
export interface ScreenDocument {
  path: string;
  fileVersion: number;
  pageCount: number;
  /** 0-based. */
  currentPage: number;
}

export function screenDocument(): ScreenDocument | null {
  const state = useAppStore.getState();
  if (!state.currentFile) return null;
  return {
    path: state.currentFile,
    fileVersion: state.fileVersion,
    pageCount: state.pdfInfo?.page_count ?? 0,
    currentPage: state.currentPage,
  };
}

const sessions = new Map<string, AssistantDocSession>();

/** The session whose original or working path is the document on screen, or null. */
export function currentSession(): AssistantDocSession | null {
  const doc = screenDocument();
  return doc ? (sessions.get(doc.path) ?? null) : null;
}

/** Drops the index and the pages read (a new file version, an edited working copy). */
export function dropIndex(session: AssistantDocSession): void {
  session.index = null;
  session.indexing = null;
  session.pagesRead = new Set();
}

export function ensureSession(): AssistantDocSession {
  const doc = screenDocument();
  if (!doc) throw new AssistantError("ai.tools_no_document");
  let session = sessions.get(doc.path);
  if (!session) {
    session = {
      originalPath: doc.path,
      workingPath: doc.path,
      dirty: false,
      fileVersion: doc.fileVersion,
      pageCount: doc.pageCount,
      pagesRead: new Set(),
      index: null,
      indexing: null,
      baseAnnotations: null,
    };
    sessions.set(doc.path, session);
  } else if (session.fileVersion !== doc.fileVersion) {
    session.fileVersion = doc.fileVersion;
    session.pageCount = doc.pageCount;
    dropIndex(session);
  }
  return session;
}

/** Lists a session under one more path (its working copy). */
export function registerSessionPath(path: string, session: AssistantDocSession): void {
  sessions.set(path, session);
}

/** Stops listing `path` (a working copy written back) when it belongs to `session`. */
export function forgetSessionPath(path: string, session: AssistantDocSession): void {
  if (sessions.get(path) === session) sessions.delete(path);
}

/** A fresh session for `path` (a file written by the assistant), replacing any it had. */
export function startSession(path: string, pageCount: number, fileVersion = 0): AssistantDocSession {
  const session: AssistantDocSession = {
    originalPath: path,
    workingPath: path,
    dirty: false,
    fileVersion,
    pageCount,
    pagesRead: new Set(),
    index: null,
    indexing: null,
    baseAnnotations: null,
  };
  sessions.set(path, session);
  return session;
}

export function markPageRead(page: number): void {
  ensureSession().pagesRead.add(page);
}

/** The 0-based pages whose text the model has been given, ascending. */
export function pagesRead(session: AssistantDocSession): number[] {
  return [...session.pagesRead].sort((a, b) => a - b);
}

/** Forgets every session (tests). */
export function resetSessions(): void {
  sessions.clear();
}

interface IndexSink {
  add(pages: PageText[]): void;
  finish(): Promise<BuiltIndex>;
  cancel(): void;
}

function inlineSink(): IndexSink {
  const builder = new IndexBuilder();
  return {
    add: (pages) => builder.add(pages),
    finish: () => Promise.resolve(builder.finish()),
    cancel: () => undefined,
  };
}

/** The builder in a worker; if the worker fails, the pages kept here are built on this thread. */
function workerSink(): IndexSink {
  if (typeof Worker === "undefined") return inlineSink();
  let worker: Worker;
  try {
    worker = new Worker(new URL("./indexWorker.ts", import.meta.url), { type: "module" });
  } catch {
    return inlineSink();
  }
  const kept: PageText[] = [];
  let failed = false;
  let settle: ((built: BuiltIndex) => void) | null = null;
  const fallback = () => {
    const builder = new IndexBuilder();
    builder.add(kept);
    return builder.finish();
  };
  worker.onerror = (event) => {
    event.preventDefault();
    failed = true;
    worker.terminate();
    settle?.(fallback());
  };
  worker.onmessage = (message: MessageEvent<BuiltMessage>) => {
    worker.terminate();
    settle?.(fromMessage(message.data));
  };
  const post = (request: WorkerRequest) => {
    if (!failed) worker.postMessage(request);
  };
  return {
    add(pages) {
      kept.push(...pages);
      post({ type: "pages", pages });
    },
    finish() {
      if (failed) return Promise.resolve(fallback());
      return new Promise<BuiltIndex>((resolve) => {
        settle = resolve;
        post({ type: "finish" });
      });
    },
    cancel: () => worker.terminate(),
  };
}

/** Reads the pages [from, to) of a file. */
export type PageWindowReader = (path: string, from: number, to: number) => Promise<PageText[]>;

export const nativeWindows: PageWindowReader = (path, from, to) =>
  native.extractDocumentPages({ path, page_from: from, page_to: to });

/**
 * Builds the index of `pageCount` pages of `path`, reading them 40 at a time while the passages
 * of the pages read so far are made off the main thread; `progress` hears the pages read.
 */
export async function buildIndexFrom(
  path: string,
  pageCount: number,
  read: PageWindowReader = nativeWindows,
  progress: (done: number) => void = () => undefined,
): Promise<DocumentIndex> {
  const sink = workerSink();
  const pages: PageText[] = [];
  try {
    for (let from = 0; from < pageCount; from += PAGES_PER_CALL) {
      const records = await read(path, from, Math.min(from + PAGES_PER_CALL, pageCount));
      pages.push(...records);
      sink.add(records);
      progress(pages.length);
    }
    const built = await sink.finish();
    return {
      path,
      pageCount,
      pages,
      chunks: passagesOf(built, pages),
      emptyPages: built.emptyPages,
      totalChars: built.totalChars,
      builtAt: Date.now(),
      stats: built.stats,
    };
  } catch (error) {
    sink.cancel();
    throw error;
  }
}

function buildIndex(session: AssistantDocSession): Promise<DocumentIndex> {
  const identity = session.originalPath;
  const { fileVersion, pageCount, workingPath } = session;
  const current = () => session.indexing === build;
  const publish = (indexing: boolean, done: number) =>
    publishIndexing({ identity, fileVersion, indexing, done, total: pageCount });

  async function run(): Promise<DocumentIndex> {
    publish(true, 0);
    try {
      const index = await buildIndexFrom(workingPath, pageCount, nativeWindows, (done) => {
        if (current()) publish(true, done);
      });
      if (current()) {
        session.index = index;
        session.indexing = null;
        publish(false, index.pages.length);
      }
      return index;
    } catch (error) {
      if (current()) {
        session.indexing = null;
        publish(false, 0);
      }
      throw error;
    }
  }

  const build: Promise<DocumentIndex> = run();
  return build;
}

/** The current session's index, building it when needed; callers during a build share it. */
export function documentIndex(): Promise<DocumentIndex> {
  const session = ensureSession();
  if (session.index) return Promise.resolve(session.index);
  if (!session.indexing) session.indexing = buildIndex(session);
  return session.indexing;
}
