// The texts of text-edit mode, spread into the French table.
const textEditFr = {
  text_edit: {
    toolbar_button: "Modifier le texte",
    context_entry: "Modifier le texte du PDF",
    editor_hint: "Entrée : nouvelle ligne · Ctrl/Cmd+Entrée : valider · Échap : annuler",
    edit_failed: "Échec de la modification du texte : {{error}}",
    no_editable_text:
      "Aucun texte modifiable détecté. Si le PDF est numérisé, lancez l'OCR avant de le modifier. Le texte dessiné en tracés ou en images n'est pas modifiable comme texte.",
    run_ocr: "Lancer l'OCR maintenant",
    mode_hint: "Mode édition de texte : faites glisser pour sélectionner, double-cliquez pour modifier un bloc.",
    block_aria: "Bloc de texte modifiable",
    editor_aria: "Nouveau texte du bloc",
  },
};

export default textEditFr;
