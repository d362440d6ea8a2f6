// The batch dialog's rules: the settings each operation sends and when a run may start.
import type { BatchOperation, BatchParams } from "../../../bridge/commands";

export const BATCH_OPERATIONS: BatchOperation[] = ["compress", "watermark", "rotate", "password", "export_images"];
export const BATCH_DEGREES = [90, 180, 270] as const;
export const BATCH_SLOW_MS = 600_000;

export interface BatchSettings {
  degrees: number;
  userPassword: string;
  ownerPassword: string;
  watermarkText: string;
}

/** The `params` of one operation: only the settings that operation reads. */
export function batchParams(operation: BatchOperation, s: BatchSettings): BatchParams {
  switch (operation) {
    case "rotate":
      return { degrees: s.degrees };
    case "password":
      return { user_password: s.userPassword, owner_password: s.ownerPassword };
    case "watermark":
      return { text: s.watermarkText };
    case "export_images":
      return { scale: 2 };
    case "compress":
      return {};
  }
}

export function canStartBatch(
  files: string[],
  outputDir: string,
  operation: BatchOperation,
  s: BatchSettings,
  busy: boolean,
): boolean {
  if (busy || files.length === 0 || outputDir === "") return false;
  if (operation === "password" && s.userPassword === "") return false;
  if (operation === "watermark" && s.watermarkText.trim() === "") return false;
  return true;
}
