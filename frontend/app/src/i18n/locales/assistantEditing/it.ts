// The texts of the assistant's editing tools (their checks and confirmations) and of a proposed
// redaction box's controls: spread into "ai" of the table.
const aiEditingIt = {
  tools_bad_degrees: "La rotazione può essere solo di 90, 180 o 270 gradi.",
  tools_reorder_incomplete: "Il nuovo ordine deve elencare tutte le {{total}} pagine, ciascuna una sola volta.",
  tools_delete_all_pages: "Un documento non può perdere tutte le pagine: tienine almeno una delle {{total}}.",
  tools_no_redactions: "Non ci sono riquadri da applicare: proponi prima gli oscuramenti.",
  tools_empty_watermark: "Manca il testo della filigrana.",
  tools_bad_format: "Formato non supportato. Usa docx, txt, csv o png.",
  tools_destination_changed:
    "Il file di destinazione ha modifiche non salvate. Salva una copia o completa prima quelle modifiche.",
  confirm_rotate: "Ruotare le pagine {{pages}} di {{degrees}} gradi?",
  confirm_delete_pages: "Eliminare le pagine {{pages}}?",
  confirm_reorder: "Riordinare le pagine in questa sequenza: {{order}}?",
  confirm_insert_blank: "Inserire una pagina vuota dopo la pagina {{page}}?",
  confirm_extract: "Estrarre le pagine {{pages}} in un nuovo file?",
  confirm_merge_pick: "Aggiungere altri PDF al documento? Scegli i file nella finestra che si apre.",
  confirm_watermark: "Applicare la filigrana “{{text}}” su ogni pagina?",
  confirm_compress: "Comprimere il documento?",
  confirm_apply_redactions:
    "Applicare {{count}} oscuramenti? Il testo sotto i riquadri viene rimosso dal file: non si torna indietro.",
  confirm_ocr: "Eseguire l'OCR sul documento? Su un documento lungo richiede qualche minuto.",
  confirm_export: "Esportare il documento come {{format}}?",
  confirm_sign: "Aprire la finestra della firma digitale? Firmi tu, con il tuo certificato.",
  confirm_save: "Scrivere le modifiche su {{file}}?",
  confirm_save_as: "Salvare lo stato attuale come nuovo file?",
  redaction_proposed: "Proposto dall'assistente: non ancora confermato, escluso dal salvataggio.",
  redaction_confirm: "Conferma",
};

export type AiEditingTable = typeof aiEditingIt;
export default aiEditingIt;
