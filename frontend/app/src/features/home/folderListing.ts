// The "My computer" listing: the PDFs of the user's Desktop, Documents or Downloads folder. Only
// the reply to the latest request counts; any failure lists nothing.
import { useCallback, useRef, useState } from "react";
import * as native from "../../bridge/commands";
import type { PdfFileEntry, UserFolders } from "../../bridge/commands";

export const QUICK_FOLDERS = ["Desktop", "Documents", "Downloads"] as const;
export type QuickFolder = (typeof QUICK_FOLDERS)[number];

const FOLDER_KEY: Record<QuickFolder, keyof UserFolders> = {
  Desktop: "desktop",
  Documents: "documents",
  Downloads: "downloads",
};

export interface FolderListing {
  folder: QuickFolder;
  entries: PdfFileEntry[];
  loading: boolean;
  list(folder: QuickFolder): void;
}

export function useFolderListing(): FolderListing {
  const [folder, setFolder] = useState<QuickFolder>("Downloads");
  const [entries, setEntries] = useState<PdfFileEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const requests = useRef(0);

  const list = useCallback((next: QuickFolder) => {
    const request = ++requests.current;
    setFolder(next);
    setLoading(true);
    const settle = (found: PdfFileEntry[]) => {
      if (request !== requests.current) return;
      setEntries(found);
      setLoading(false);
    };
    native
      .getUserFolders()
      .then((folders) => native.listPdfFiles({ dirPath: folders[FOLDER_KEY[next]] }))
      .then(settle, () => settle([]));
  }, []);

  return { folder, entries, loading, list };
}
