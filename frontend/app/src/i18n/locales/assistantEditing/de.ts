import type { AiEditingTable } from "./it";

const aiEditingDe: AiEditingTable = {
  tools_bad_degrees: "Drehen geht nur um 90, 180 oder 270 Grad.",
  tools_reorder_incomplete: "Die neue Reihenfolge muss alle {{total}} Seiten enthalten, jede genau einmal.",
  tools_delete_all_pages: "Ein Dokument kann nicht alle Seiten verlieren: Behalte mindestens eine der {{total}}.",
  tools_no_redactions: "Es gibt keine Felder zum Anwenden: Schlage zuerst die Schwärzungen vor.",
  tools_empty_watermark: "Der Text des Wasserzeichens fehlt.",
  tools_bad_format: "Nicht unterstütztes Format. Verwende docx, txt, csv oder png.",
  tools_destination_changed:
    "Die Zieldatei hat ungespeicherte Änderungen. Speichere eine Kopie oder schließe diese Änderungen zuerst ab.",
  confirm_rotate: "Seiten {{pages}} um {{degrees}} Grad drehen?",
  confirm_delete_pages: "Seiten {{pages}} löschen?",
  confirm_reorder: "Die Seiten in diese Reihenfolge bringen: {{order}}?",
  confirm_insert_blank: "Eine leere Seite nach Seite {{page}} einfügen?",
  confirm_extract: "Seiten {{pages}} in eine neue Datei extrahieren?",
  confirm_merge_pick: "Weitere PDFs an das Dokument anhängen? Du wählst die Dateien im Fenster, das sich öffnet.",
  confirm_watermark: "Das Wasserzeichen „{{text}}“ auf jede Seite setzen?",
  confirm_compress: "Das Dokument komprimieren?",
  confirm_apply_redactions:
    "{{count}} Schwärzungen anwenden? Der Text unter den Feldern wird aus der Datei entfernt: Das lässt sich nicht rückgängig machen.",
  confirm_ocr: "OCR für das Dokument ausführen? Bei einem langen Dokument dauert es einige Minuten.",
  confirm_export: "Das Dokument als {{format}} exportieren?",
  confirm_sign: "Den Dialog für die digitale Signatur öffnen? Du signierst, mit deinem eigenen Zertifikat.",
  confirm_save: "Die Änderungen in {{file}} schreiben?",
  confirm_save_as: "Den aktuellen Stand als neue Datei speichern?",
  redaction_proposed: "Vom Assistenten vorgeschlagen: noch nicht bestätigt, wird nicht mitgespeichert.",
  redaction_confirm: "Bestätigen",
};

export default aiEditingDe;
