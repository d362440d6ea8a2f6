// The texts of text-edit mode, spread into the Italian table.
const textEditIt = {
  text_edit: {
    toolbar_button: "Modifica testo",
    context_entry: "Modifica testo PDF",
    editor_hint: "Invio: nuova riga · Ctrl/Cmd+Invio: conferma · Esc: annulla",
    edit_failed: "Modifica testo fallita: {{error}}",
    no_editable_text:
      "Nessun testo modificabile rilevato. Se il PDF è scansionato, esegui l'OCR prima della modifica. I testi in tracciati/immagini non sono modificabili come testo.",
    run_ocr: "Esegui OCR adesso",
    mode_hint: "Modalità modifica testo: trascina per selezionare il testo, doppio clic per modificare un blocco.",
    block_aria: "Blocco di testo modificabile",
    editor_aria: "Nuovo testo del blocco",
  },
};

export default textEditIt;
