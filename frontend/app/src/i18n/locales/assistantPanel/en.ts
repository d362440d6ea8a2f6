// The texts of the assistant panel's hosts: spread into "ai" of the table, and the panel's
// entries of the menu, the toolbar and the viewer's page menu.
export const aiPanel = {
  no_pdf: "No PDF open",
  ask_assistant: "Ask the assistant",
  ask_explain: "Explain this passage",
  ask_translate: "Translate this passage",
  ask_highlight_similar: "Highlight similar passages",
  ask_summarize_page: "Summarise this page",
  quick_summarize: "Summarize this document",
  quick_ask: "Find an answer in the document",
  quick_extract_fields: "Extract parties, dates and amounts into a table",
  quick_prepare_for_signature: "Prepare the document for signing",
  workbench: {
    assistant: "Assistant",
    empty_title: "Make sense of your PDF.",
    empty_description: "Summaries, data and answers with page references.",
    page: "Page",
    of: "of",
    back: "Back to the document",
    save: "Save",
    zoom_out: "Zoom out",
    zoom_in: "Zoom in",
    document: "Document",
    view: "View",
    pages: "Pages",
  },
};

export const aiPanelEntries = {
  menu: {
    ai_chat_panel: "AI assistant panel",
    ai_chat_fullscreen: "AI assistant, full page",
  },
  toolbar: {
    ai_chat: "AI assistant",
  },
  viewer: {
    edit_text: "Edit text",
    edit_text_off: "Turn off text editing",
  },
};
