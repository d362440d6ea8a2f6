// The texts of the assistant panel's hosts: spread into "ai" of the table, and the panel's
// entries of the menu, the toolbar and the viewer's page menu.
export const aiPanel = {
  no_pdf: "Kein PDF geöffnet",
  ask_assistant: "Den Assistenten fragen",
  ask_explain: "Diese Passage erklären",
  ask_translate: "Diese Passage übersetzen",
  ask_highlight_similar: "Ähnliche Passagen hervorheben",
  ask_summarize_page: "Diese Seite zusammenfassen",
  quick_summarize: "Dieses Dokument zusammenfassen",
  quick_ask: "Eine Antwort im Dokument finden",
  quick_extract_fields: "Parteien, Daten und Beträge in eine Tabelle übernehmen",
  quick_prepare_for_signature: "Das Dokument zur Unterschrift vorbereiten",
  workbench: {
    assistant: "Assistent",
    empty_title: "Verstehe dein PDF.",
    empty_description: "Zusammenfassungen, Daten und Antworten mit Seitenangaben.",
    page: "Seite",
    of: "von",
    back: "Zurück zum Dokument",
    save: "Speichern",
    zoom_out: "Verkleinern",
    zoom_in: "Vergrößern",
    document: "Dokument",
    view: "Ansicht",
    pages: "Seiten",
  },
};

export const aiPanelEntries = {
  menu: {
    ai_chat_panel: "KI-Assistent (Seitenleiste)",
    ai_chat_fullscreen: "KI-Assistent (ganze Seite)",
  },
  toolbar: {
    ai_chat: "KI-Assistent",
  },
  viewer: {
    edit_text: "Text bearbeiten",
    edit_text_off: "Textbearbeitung beenden",
  },
};
