// The texts of text-edit mode, spread into the English table.
const textEditEn = {
  text_edit: {
    toolbar_button: "Edit text",
    context_entry: "Edit PDF text",
    editor_hint: "Enter: new line · Ctrl/Cmd+Enter: confirm · Esc: cancel",
    edit_failed: "Text edit failed: {{error}}",
    no_editable_text:
      "No editable text found. If the PDF is scanned, run OCR before editing. Text drawn as paths or images cannot be edited as text.",
    run_ocr: "Run OCR now",
    mode_hint: "Text-edit mode: drag to select text, double-click to edit a block.",
    block_aria: "Editable text block",
    editor_aria: "New text of the block",
  },
};

export default textEditEn;
