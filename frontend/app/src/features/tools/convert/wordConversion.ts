// The Word conversion reports no progress: the dialog shows step texts and a bar driven by the
// seconds since the run started. The bar slows after the first steps and never reaches 100 %.

/** The step text's key for the seconds elapsed. */
export function conversionStepKey(seconds: number): string {
  if (seconds < 3) return "tools_dialog.convert_docx.step_open";
  if (seconds < 8) return "tools_dialog.convert_docx.step_layout";
  if (seconds < 15) return "tools_dialog.convert_docx.step_format";
  return "tools_dialog.convert_docx.step_generate";
}

/** The bar's width in percent for the seconds elapsed. */
export function conversionPercent(seconds: number): number {
  const raw = seconds < 3 ? seconds * 10 : 30 + Math.min(65, (seconds - 3) * 3);
  return Math.min(95, raw);
}
