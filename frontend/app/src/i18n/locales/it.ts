const it = {
  app: {
    browser_preview_title: "Anteprima nel browser",
    browser_preview_description:
      "Stai usando Quiva in un browser: apri l'applicazione desktop per aprire e modificare i PDF.",
  },
  common: {
    page_alt: "Pagina {{page}}",
  },
  status_bar: {
    page: "Pagina",
  },
  viewer: {
    rendering_page: "Rendering pagina {{page}}…",
    rendering_page_of: "Rendering pagina {{page}} di {{total}}…",
    render_unavailable: "Rendering non disponibile",
    pages_size: "{{pages}} pagine · {{size}} KB",
  },
  errors: {
    ai: "L'assistente non è riuscito a rispondere.",
    auth: "Accesso non riuscito.",
    auth_missing_code: "La risposta di accesso era incompleta. Riprova.",
    auth_missing_state: "La risposta di accesso era incompleta. Riprova.",
    auth_missing_verifier: "La sessione di accesso è scaduta. Ricomincia.",
    auth_no_login: "Nessun accesso in corso. Ricomincia.",
    auth_no_refresh_token: "La sessione è scaduta. Accedi di nuovo.",
    auth_state_mismatch:
      "L'accesso non è stato verificato ed è stato interrotto per sicurezza. Riprova.",
    cert_wrong_password: "Password del certificato errata, o formato non supportato.",
    document_empty: "Il documento non contiene pagine.",
    docx_not_created: "Il file Word non è stato creato.",
    file_not_found: "Il file non esiste più in quel percorso.",
    invalid_page: "Quella pagina non esiste nel documento.",
    io: "Non è stato possibile leggere o scrivere il file.",
    last_page: "Non puoi eliminare l'unica pagina di un documento.",
    network: "Nessuna connessione al servizio Quiva.",
    no_file_selected: "Seleziona almeno un file.",
    no_image_selected: "Seleziona almeno un'immagine.",
    no_pages_selected: "Seleziona almeno una pagina valida.",
    no_text_extractable: "Non ho trovato testo selezionabile. Esegui l'OCR o apri un PDF testuale.",
    no_text_or_image: "Aggiungi prima del testo o un'immagine.",
    ocr_failed: "L'OCR non è riuscito. Verifica che il motore OCR sia installato.",
    ocr_no_result: "L'OCR non ha trovato testo in queste pagine.",
    password_required: "Questo PDF richiede una password per essere aperto.",
    pdf: "Non è stato possibile elaborare il PDF.",
    pdfium_unavailable: "Il motore PDF non è disponibile. Reinstalla Quiva per ripristinarlo.",
    save_as_failed: "Non è stato possibile salvare la copia",
    save_failed: "Non è stato possibile salvare il documento",
    signature_placeholder_missing: "Nel PDF manca lo spazio riservato alla firma.",
    signature_too_large:
      "La firma non entra nello spazio riservato. Il file NON è stato salvato come firmato.",
    unknown: "Qualcosa è andato storto.",
    windows_only: "Questa funzione è disponibile solo su Windows.",
  },
};

export type Table = typeof it;
export default it;
