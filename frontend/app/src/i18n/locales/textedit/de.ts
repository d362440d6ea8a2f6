// The texts of text-edit mode, spread into the German table.
const textEditDe = {
  text_edit: {
    toolbar_button: "Text bearbeiten",
    context_entry: "PDF-Text bearbeiten",
    editor_hint: "Eingabe: neue Zeile · Strg/Cmd+Eingabe: bestätigen · Esc: abbrechen",
    edit_failed: "Textbearbeitung fehlgeschlagen: {{error}}",
    no_editable_text:
      "Kein bearbeitbarer Text gefunden. Ist das PDF gescannt, führen Sie vor dem Bearbeiten eine Texterkennung (OCR) aus. Als Pfade oder Bilder gezeichneter Text ist nicht als Text bearbeitbar.",
    run_ocr: "OCR jetzt ausführen",
    mode_hint: "Textbearbeitung: Ziehen wählt Text aus, Doppelklick bearbeitet einen Block.",
    block_aria: "Bearbeitbarer Textblock",
    editor_aria: "Neuer Text des Blocks",
  },
};

export default textEditDe;
