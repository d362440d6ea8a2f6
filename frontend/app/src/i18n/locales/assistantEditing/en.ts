import type { AiEditingTable } from "./it";

const aiEditingEn: AiEditingTable = {
  tools_bad_degrees: "Rotation can only be 90, 180 or 270 degrees.",
  tools_reorder_incomplete: "The new order must list all {{total}} pages, each exactly once.",
  tools_delete_all_pages: "A document cannot lose all its pages: keep at least one of the {{total}}.",
  tools_no_redactions: "There are no boxes to apply: propose the redactions first.",
  tools_empty_watermark: "The watermark text is missing.",
  tools_bad_format: "Unsupported format. Use docx, txt, csv or png.",
  tools_destination_changed: "The destination file has unsaved changes. Save a copy or finish those changes first.",
  confirm_rotate: "Rotate pages {{pages}} by {{degrees}} degrees?",
  confirm_delete_pages: "Delete pages {{pages}}?",
  confirm_reorder: "Reorder the pages into this sequence: {{order}}?",
  confirm_insert_blank: "Insert a blank page after page {{page}}?",
  confirm_extract: "Extract pages {{pages}} into a new file?",
  confirm_merge_pick: "Append other PDFs to the document? You pick the files in the window that opens.",
  confirm_watermark: "Stamp the watermark “{{text}}” on every page?",
  confirm_compress: "Compress the document?",
  confirm_apply_redactions:
    "Apply {{count}} redactions? The text under the boxes is removed from the file: there is no going back.",
  confirm_ocr: "Run OCR on the document? On a long document it takes a few minutes.",
  confirm_export: "Export the document as {{format}}?",
  confirm_sign: "Open the digital signature dialog? You sign, with your own certificate.",
  confirm_save: "Write the changes onto {{file}}?",
  confirm_save_as: "Save the current state as a new file?",
  redaction_proposed: "Proposed by the assistant: not confirmed yet, left out of saves.",
  redaction_confirm: "Confirm",
};

export default aiEditingEn;
