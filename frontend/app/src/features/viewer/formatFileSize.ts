const UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

/** "0 B", "512 B", "1.5 KB", "2.0 MB": whole bytes, one decimal from KB up. */
export function formatFileSize(size: number): string {
  if (!Number.isFinite(size) || size <= 0) return "0 B";
  const k = Math.min(Math.floor(Math.log(size) / Math.log(1024)), UNITS.length - 1);
  const value = size / 1024 ** k;
  return `${k === 0 ? value.toFixed(0) : value.toFixed(1)} ${UNITS[k]}`;
}
