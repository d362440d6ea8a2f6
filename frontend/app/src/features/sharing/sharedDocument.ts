// Opening a document shared through the maker's service: the share is looked up on the product
// API (one token refresh after a 401), its PDF downloaded from the same origin into the "shares"
// folder of the application's data folder, and opened like any other file. Every failure ends
// in one "quiva-share-error" notice.
import { getAccessToken, refreshAccessToken } from "../../bridge/commands";
import { joinPath, makeDirectory, resolveDirectory, writeFileBytes } from "../../bridge/plugins";
import { APP_CONFIG } from "../../appConfig";
import { useAppStore, type AppStoreHook } from "../../state/appStore";
import { describeError } from "../../state/describeError";

/** The window event that AppRoot shows as the shared-link notice; its detail is the text. */
export const SHARE_ERROR_EVENT = "quiva-share-error";

/** A downloaded document larger than this is refused (its bytes cross the bridge as a JSON list). */
export const MAX_SHARED_DOCUMENT_BYTES = 100 * 1024 * 1024;

/** The longest file name the file systems take, in UTF-8 bytes. */
const MAX_FILE_NAME_BYTES = 255;

export class ShareError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ShareError";
  }
}

/** The lookup's `data`: where the file is, and what names it. */
export interface ShareData {
  downloadUrl: string;
  title?: unknown;
  documentId?: unknown;
}

/** The product API origin, without a trailing "/". */
export function apiOrigin(): string {
  return APP_CONFIG.apiBaseUrl.replace(/\/$/, "");
}

const SHARE_PREFIX = "quiva://share/";

/** The share token of a "quiva://share/<token>" link (up to "?" or "#"), or null when there is none. */
export function shareTokenOf(url: string): string | null {
  if (!url.startsWith(SHARE_PREFIX)) return null;
  const token = url.slice(SHARE_PREFIX.length).split(/[?#]/, 1)[0] ?? "";
  return token === "" ? null : token;
}

// Characters a file name must not hold: those Windows refuses, and control characters.
// eslint-disable-next-line no-control-regex
const UNSAFE_NAME_CHARACTERS = /[\\/:*?"<>|\u0000-\u001f\u007f-\u009f]/g;

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

/** "<documentId>-<title>.pdf" made safe as one file name of at most 255 UTF-8 bytes. */
export function sharedFileName(data: Pick<ShareData, "title" | "documentId">): string {
  const title = typeof data.title === "string" && data.title !== "" ? data.title : "document";
  let stem = title.replace(UNSAFE_NAME_CHARACTERS, "_");
  let extension = ".pdf";
  if (stem.toLowerCase().endsWith(".pdf")) {
    extension = stem.slice(-4);
    stem = stem.slice(0, -4);
  }
  const id = data.documentId === undefined || data.documentId === null ? "share" : String(data.documentId);
  let name = `${id.replace(UNSAFE_NAME_CHARACTERS, "_")}-${stem}`;
  // Shortened by whole characters, so that no UTF-8 sequence is cut.
  const budget = MAX_FILE_NAME_BYTES - extension.length;
  if (utf8Length(name) > budget) {
    const characters = Array.from(name);
    while (characters.length > 0 && utf8Length(characters.join("")) > budget) characters.pop();
    name = characters.join("");
  }
  return name + extension;
}

async function readJson(response: Response): Promise<unknown> {
  try {
    return await response.json();
  } catch {
    return null;
  }
}

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object";

/** Looks the share up; a 401 is answered once by a token refresh and a second lookup. */
export async function fetchShareInfo(token: string, retried = false): Promise<ShareData> {
  // A failure of the keyring counts as no token: the lookup is then sent without one.
  const accessToken = await getAccessToken().catch(() => null);
  const headers: Record<string, string> = {};
  if (typeof accessToken === "string" && accessToken !== "") headers.Authorization = `Bearer ${accessToken}`;
  const response = await fetch(`${apiOrigin()}/api/v1/shares/token/${encodeURIComponent(token)}`, { headers });
  if (response.status === 401 && !retried) {
    try {
      await refreshAccessToken();
    } catch {
      // the second lookup reports the outcome
    }
    return fetchShareInfo(token, true);
  }
  if (!response.ok) {
    const body = await readJson(response);
    const message = isObject(body) && isObject(body.error) ? body.error.message : undefined;
    throw new ShareError(typeof message === "string" && message !== "" ? message : `HTTP ${response.status}`);
  }
  const body = await readJson(response);
  const data = isObject(body) ? body.data : undefined;
  if (!isObject(data) || typeof data.downloadUrl !== "string" || data.downloadUrl === "") {
    throw new ShareError("Invalid share response");
  }
  return data as unknown as ShareData;
}

/** The body's bytes; refused as soon as they pass `cap`. */
export async function readCapped(response: Response, cap = MAX_SHARED_DOCUMENT_BYTES): Promise<Uint8Array> {
  const declared = Number(response.headers.get("Content-Length") ?? "");
  if (Number.isFinite(declared) && declared > cap) {
    await response.body?.cancel();
    throw new ShareError("Download too large");
  }
  if (!response.body) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes.length > cap) throw new ShareError("Download too large");
    return bytes;
  }
  const reader = response.body.getReader();
  const parts: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > cap) {
      await reader.cancel();
      throw new ShareError("Download too large");
    }
    parts.push(value);
  }
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const part of parts) {
    bytes.set(part, offset);
    offset += part.length;
  }
  return bytes;
}

/** Downloads the shared PDF into the private "shares" folder and answers its path. */
export async function downloadSharedDocument(data: ShareData): Promise<string> {
  let url: URL;
  try {
    url = new URL(data.downloadUrl);
  } catch {
    throw new ShareError("Invalid share response");
  }
  // The link comes from the service's answer: only the service's own origin is fetched.
  if (url.origin !== apiOrigin()) throw new ShareError(`Download refused: ${url.origin} is not the service`);
  const response = await fetch(url.href);
  if (!response.ok) throw new ShareError(`Download failed (HTTP ${response.status})`);
  const bytes = await readCapped(response);
  const folder = await joinPath(await resolveDirectory("AppLocalData"), "shares");
  await makeDirectory(folder, { recursive: true, mode: 0o700 });
  const path = await joinPath(folder, sharedFileName(data));
  await writeFileBytes(path, bytes, { mode: 0o600 });
  return path;
}

/** The whole flow for one share token; never throws. */
export async function openSharedDocument(token: string, store: AppStoreHook = useAppStore): Promise<void> {
  try {
    const data = await fetchShareInfo(token, false);
    const path = await downloadSharedDocument(data);
    await store.getState().openFileFromPath(path);
  } catch (error) {
    window.dispatchEvent(new CustomEvent(SHARE_ERROR_EVENT, { detail: describeError(error) }));
  }
}
