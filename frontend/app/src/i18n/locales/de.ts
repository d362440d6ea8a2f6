import type { Table } from "./it";

const de: Table = {
  app: {
    browser_preview_title: "Browser-Vorschau",
    browser_preview_description:
      "Sie verwenden Quiva im Browser: Öffnen Sie die Desktop-Anwendung, um PDFs zu öffnen und zu bearbeiten.",
  },
  common: {
    page_alt: "Seite {{page}}",
  },
  status_bar: {
    page: "Seite",
  },
  viewer: {
    rendering_page: "Seite {{page}} wird gerendert…",
    rendering_page_of: "Seite {{page}} von {{total}} wird gerendert…",
    render_unavailable: "Darstellung nicht verfügbar",
    pages_size: "{{pages}} Seiten · {{size}} KB",
  },
  errors: {
    ai: "Der Assistent konnte nicht antworten.",
    auth: "Anmeldung fehlgeschlagen.",
    auth_missing_code: "Die Anmeldeantwort war unvollständig. Bitte erneut versuchen.",
    auth_missing_state: "Die Anmeldeantwort war unvollständig. Bitte erneut versuchen.",
    auth_missing_verifier: "Die Anmeldesitzung ist abgelaufen. Beginnen Sie neu.",
    auth_no_login: "Keine Anmeldung im Gange. Beginnen Sie neu.",
    auth_no_refresh_token: "Die Sitzung ist abgelaufen. Bitte melden Sie sich erneut an.",
    auth_state_mismatch:
      "Die Anmeldung konnte nicht bestätigt werden und wurde aus Sicherheitsgründen abgebrochen. Bitte erneut versuchen.",
    cert_wrong_password: "Falsches Zertifikatspasswort oder nicht unterstütztes Format.",
    document_empty: "Das Dokument enthält keine Seiten.",
    docx_not_created: "Die Word-Datei wurde nicht erstellt.",
    file_not_found: "Die Datei existiert an diesem Ort nicht mehr.",
    invalid_page: "Diese Seite gibt es im Dokument nicht.",
    io: "Die Datei konnte nicht gelesen oder geschrieben werden.",
    last_page: "Die einzige Seite eines Dokuments kann nicht gelöscht werden.",
    network: "Keine Verbindung zum Quiva-Dienst.",
    no_file_selected: "Wählen Sie mindestens eine Datei aus.",
    no_image_selected: "Wählen Sie mindestens ein Bild aus.",
    no_pages_selected: "Wählen Sie mindestens eine gültige Seite aus.",
    no_text_extractable:
      "Kein auswählbarer Text gefunden. Führen Sie OCR aus oder öffnen Sie ein Text-PDF.",
    no_text_or_image: "Fügen Sie zuerst Text oder ein Bild hinzu.",
    ocr_failed: "OCR fehlgeschlagen. Prüfen Sie, ob die OCR-Engine installiert ist.",
    ocr_no_result: "OCR hat auf diesen Seiten keinen Text gefunden.",
    password_required: "Dieses PDF benötigt zum Öffnen ein Passwort.",
    pdf: "Das PDF konnte nicht verarbeitet werden.",
    pdfium_unavailable:
      "Die PDF-Engine ist nicht verfügbar. Installieren Sie Quiva neu, um sie wiederherzustellen.",
    save_as_failed: "Die Kopie konnte nicht gespeichert werden",
    save_failed: "Das Dokument konnte nicht gespeichert werden",
    signature_placeholder_missing: "Im PDF fehlt der für die Signatur reservierte Platz.",
    signature_too_large:
      "Die Signatur passt nicht in den reservierten Platz. Die Datei wurde NICHT als signiert gespeichert.",
    unknown: "Etwas ist schiefgelaufen.",
    windows_only: "Diese Funktion ist nur unter Windows verfügbar.",
  },
};

export default de;
