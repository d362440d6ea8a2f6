// The texts of the assistant panel's hosts: spread into "ai" of the table, and the panel's
// entries of the menu, the toolbar and the viewer's page menu.
export const aiPanel = {
  no_pdf: "Aucun PDF ouvert",
  ask_assistant: "Demander à l'assistant",
  ask_explain: "Expliquer ce passage",
  ask_translate: "Traduire ce passage",
  ask_highlight_similar: "Surligner les passages similaires",
  ask_summarize_page: "Résumer cette page",
  quick_summarize: "Résumer ce document",
  quick_ask: "Trouver une réponse dans le document",
  quick_extract_fields: "Extraire parties, dates et montants dans un tableau",
  quick_prepare_for_signature: "Préparer le document pour la signature",
  workbench: {
    assistant: "Assistant",
    empty_title: "Comprenez votre PDF.",
    empty_description: "Résumés, données et réponses avec les références de page.",
    page: "Page",
    of: "sur",
    back: "Retour au document",
    save: "Enregistrer",
    zoom_out: "Zoom arrière",
    zoom_in: "Zoom avant",
    document: "Document",
    view: "Vue",
    pages: "Pages",
  },
};

export const aiPanelEntries = {
  menu: {
    ai_chat_panel: "Panneau de l'assistant IA",
    ai_chat_fullscreen: "Assistant IA en pleine page",
  },
  toolbar: {
    ai_chat: "Assistant IA",
  },
  viewer: {
    edit_text: "Modifier le texte",
    edit_text_off: "Désactiver la modification du texte",
  },
};
