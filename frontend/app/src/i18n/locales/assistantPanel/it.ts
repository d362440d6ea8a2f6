// The texts of the assistant panel's hosts: spread into "ai" of the table, and the panel's
// entries of the menu, the toolbar and the viewer's page menu.
export const aiPanel = {
  no_pdf: "Nessun PDF aperto",
  ask_assistant: "Chiedi all'assistente",
  ask_explain: "Spiega questo passaggio",
  ask_translate: "Traduci questo passaggio",
  ask_highlight_similar: "Evidenzia i passaggi simili",
  ask_summarize_page: "Riassumi questa pagina",
  quick_summarize: "Riassumi questo documento",
  quick_ask: "Trova una risposta nel documento",
  quick_extract_fields: "Estrai parti, date e importi in una tabella",
  quick_prepare_for_signature: "Prepara il documento per la firma",
  workbench: {
    assistant: "Assistente",
    empty_title: "Dai un senso al tuo PDF.",
    empty_description: "Riassunti, dati e risposte con i riferimenti alle pagine.",
    page: "Pagina",
    of: "di",
    back: "Torna al documento",
    save: "Salva",
    zoom_out: "Riduci zoom",
    zoom_in: "Aumenta zoom",
    document: "Documento",
    view: "Vista",
    pages: "Pagine",
  },
};

export const aiPanelEntries = {
  menu: {
    ai_chat_panel: "Pannello assistente AI",
    ai_chat_fullscreen: "Assistente AI a tutta pagina",
  },
  toolbar: {
    ai_chat: "Assistente AI",
  },
  viewer: {
    edit_text: "Modifica testo",
    edit_text_off: "Disattiva modifica testo",
  },
};
