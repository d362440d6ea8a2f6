import type { AiServiceTable } from "./it";

const aiServiceEs: AiServiceTable = {
  error_not_authenticated: "Inicia sesión para usar el asistente de IA.",
  error_session_expired: "Tu sesión ha caducado. Vuelve a iniciar sesión para usar la IA.",
  error_invalid_effort: "Este nivel de esfuerzo no está disponible para el registro elegido. Elige otro nivel.",
  error_model_unavailable: "El registro elegido no está disponible. Elige otro registro.",
  error_generic: "No se pudo contactar con el asistente de IA (error {{status}}). Inténtalo de nuevo.",
  error_no_credit: "El crédito de IA de este espacio de trabajo se ha agotado.",
  error_forbidden: "No tienes permiso para usar el asistente de IA.",
  error_rate_limited: "Demasiadas solicitudes. Espera un momento e inténtalo de nuevo.",
  error_attachments: "Adjunta hasta cuatro imágenes PNG, JPEG o WebP, con un total de 2 MB como máximo.",
  tools_no_document: "No hay ningún documento abierto.",
  context_indexing: "Leyendo el documento…",
  context_pages: "{{count}} páginas en el contexto",
  context_pages_one: "{{count}} página en el contexto",
  context_of_total: "de {{total}}",
  context_scanned: "Documento escaneado: se necesita OCR para leerlo",
  unsaved_changes: "Cambios sin guardar",
};

export default aiServiceEs;
