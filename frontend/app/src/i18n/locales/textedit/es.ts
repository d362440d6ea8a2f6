// The texts of text-edit mode, spread into the Spanish table.
const textEditEs = {
  text_edit: {
    toolbar_button: "Editar texto",
    context_entry: "Editar texto del PDF",
    editor_hint: "Intro: nueva línea · Ctrl/Cmd+Intro: confirmar · Esc: cancelar",
    edit_failed: "Error al editar el texto: {{error}}",
    no_editable_text:
      "No se ha detectado texto editable. Si el PDF está escaneado, ejecuta el OCR antes de editarlo. El texto dibujado como trazados o imágenes no se puede editar como texto.",
    run_ocr: "Ejecutar OCR ahora",
    mode_hint: "Modo de edición de texto: arrastra para seleccionar texto, doble clic para editar un bloque.",
    block_aria: "Bloque de texto editable",
    editor_aria: "Nuevo texto del bloque",
  },
};

export default textEditEs;
