// The texts of the assistant panel's hosts: spread into "ai" of the table, and the panel's
// entries of the menu, the toolbar and the viewer's page menu.
export const aiPanel = {
  no_pdf: "Ningún PDF abierto",
  ask_assistant: "Preguntar al asistente",
  ask_explain: "Explica este pasaje",
  ask_translate: "Traduce este pasaje",
  ask_highlight_similar: "Resalta los pasajes similares",
  ask_summarize_page: "Resume esta página",
  quick_summarize: "Resume este documento",
  quick_ask: "Encuentra una respuesta en el documento",
  quick_extract_fields: "Extrae partes, fechas e importes en una tabla",
  quick_prepare_for_signature: "Prepara el documento para la firma",
  workbench: {
    assistant: "Asistente",
    empty_title: "Entiende tu PDF.",
    empty_description: "Resúmenes, datos y respuestas con referencias de página.",
    page: "Página",
    of: "de",
    back: "Volver al documento",
    save: "Guardar",
    zoom_out: "Reducir zoom",
    zoom_in: "Aumentar zoom",
    document: "Documento",
    view: "Vista",
    pages: "Páginas",
  },
};

export const aiPanelEntries = {
  menu: {
    ai_chat_panel: "Panel del asistente IA",
    ai_chat_fullscreen: "Asistente IA a pantalla completa",
  },
  toolbar: {
    ai_chat: "Asistente IA",
  },
  viewer: {
    edit_text: "Editar texto",
    edit_text_off: "Desactivar la edición de texto",
  },
};
