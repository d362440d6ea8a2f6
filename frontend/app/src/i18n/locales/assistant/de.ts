import type { AiServiceTable } from "./it";

const aiServiceDe: AiServiceTable = {
  error_not_authenticated: "Melde dich an, um den KI-Assistenten zu nutzen.",
  error_session_expired: "Deine Sitzung ist abgelaufen. Melde dich erneut an, um die KI zu nutzen.",
  error_invalid_effort: "Diese Aufwandsstufe ist für das gewählte Register nicht verfügbar. Wähle eine andere Stufe.",
  error_model_unavailable: "Das gewählte Register ist nicht verfügbar. Wähle ein anderes Register.",
  error_generic: "Der KI-Assistent ist nicht erreichbar (Fehler {{status}}). Versuche es erneut.",
  error_no_credit: "Das KI-Guthaben dieses Arbeitsbereichs ist aufgebraucht.",
  error_forbidden: "Du hast keine Berechtigung, den KI-Assistenten zu nutzen.",
  error_rate_limited: "Zu viele Anfragen. Warte einen Moment und versuche es erneut.",
  error_attachments: "Hänge bis zu vier PNG-, JPEG- oder WebP-Bilder mit insgesamt höchstens 2 MB an.",
  tools_no_document: "Kein Dokument geöffnet.",
  context_indexing: "Dokument wird gelesen…",
  context_pages: "{{count}} Seiten im Kontext",
  context_pages_one: "{{count}} Seite im Kontext",
  context_of_total: "von {{total}}",
  context_scanned: "Gescanntes Dokument: zum Lesen ist OCR nötig",
  unsaved_changes: "Ungespeicherte Änderungen",
};

export default aiServiceDe;
