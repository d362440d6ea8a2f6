// The document tools' catalogue as the Tools menu and the toolbar's "Strumenti PDF" dropdown
// group it: ids of the action registry, a separator between groups. An entry whose feature is not
// built is left out by the readers.

/** The Tools menu's tool groups. */
export const MENU_GROUPS: string[][] = [
  ["merge", "split", "compress", "extract"],
  ["rotateAll", "watermark", "password"],
  ["export", "convertDocx", "imagesToPdf"],
  ["ocr", "compare", "redact", "batch"],
  ["signature", "x509Sign", "verifySignature"],
];

/** The toolbar dropdown's groups: the same tools in another order, without the signature. */
export const DROPDOWN_GROUPS: string[][] = [
  ["merge", "split", "compress"],
  ["rotateAll", "export", "extract"],
  ["password", "watermark"],
  ["redact", "compare", "ocr"],
  ["convertDocx", "x509Sign", "verifySignature"],
  ["imagesToPdf", "batch"],
];

export { dispatchMenuCommand, TOOL_MENU_EVENT } from "../actions/events";
