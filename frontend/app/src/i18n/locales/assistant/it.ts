// The texts of the assistant's service client and document context, spread into "ai" of the
// Italian table.
const aiServiceIt = {
  error_not_authenticated: "Accedi per usare l'assistente AI.",
  error_session_expired: "La sessione è scaduta. Accedi di nuovo per usare l'AI.",
  error_invalid_effort: "Questo livello di impegno non è disponibile per il registro scelto. Scegli un altro livello.",
  error_model_unavailable: "Il registro scelto non è disponibile. Scegli un altro registro.",
  error_generic: "Impossibile raggiungere l'assistente AI (errore {{status}}). Riprova.",
  error_no_credit: "Il credito AI di questo spazio di lavoro è esaurito.",
  error_forbidden: "Non hai il permesso di usare l'assistente AI.",
  error_rate_limited: "Troppe richieste. Attendi un momento e riprova.",
  error_attachments: "Allega fino a quattro immagini PNG, JPEG o WebP, per un totale di al massimo 2 MB.",
  tools_no_document: "Nessun documento aperto.",
  context_indexing: "Lettura del documento…",
  context_pages: "{{count}} pagine nel contesto",
  context_pages_one: "{{count}} pagina nel contesto",
  context_of_total: "su {{total}}",
  context_scanned: "Documento scansionato: serve l'OCR per leggerlo",
  unsaved_changes: "Modifiche non salvate",
};

export type AiServiceTable = typeof aiServiceIt;
export default aiServiceIt;
