// File names the tool dialogs offer or build: the source's stem, the save dialog's default names
// and the images of the export.
import { t } from "../../i18n";

/** The last path component (split at "/" or "\") without a trailing ".pdf" in any case. */
export function fileStem(path: string): string {
  const parts = path.split(/[/\\]/);
  const name = parts[parts.length - 1] ?? path;
  return name.replace(/\.pdf$/i, "");
}

/** The default name of a save dialog: the pattern under `key` with the source's stem. */
export function defaultOutputName(key: string, sourcePath: string): string {
  return t(key, { name: fileStem(sourcePath) });
}

/**
 * A name in the source's own folder: a save dialog given it opens there with the name proposed
 * (given a bare name, it would open in the folder the program was started from).
 */
export function besideSource(sourcePath: string, name: string): string {
  const cut = Math.max(sourcePath.lastIndexOf("/"), sourcePath.lastIndexOf("\\"));
  return cut < 0 ? name : `${sourcePath.slice(0, cut + 1)}${name}`;
}

/** The merge dialog's fixed default name. */
export const MERGE_DEFAULT_NAME = "merged.pdf";

/** A path inside `folder`, joined with the platform's separator. */
export function joinPath(folder: string, name: string): string {
  return folder.endsWith("/") ? `${folder}${name}` : `${folder}/${name}`;
}

/** The image of one page: the stem, "_p", the 1-based page number with at least three digits. */
export function pageImagePath(folder: string, sourcePath: string, pageIndex: number): string {
  const number = String(pageIndex + 1).padStart(3, "0");
  return joinPath(folder, `${fileStem(sourcePath)}_p${number}.png`);
}
