import type { AiServiceTable } from "./it";

const aiServiceFr: AiServiceTable = {
  error_not_authenticated: "Connectez-vous pour utiliser l'assistant IA.",
  error_session_expired: "Votre session a expiré. Reconnectez-vous pour utiliser l'IA.",
  error_invalid_effort: "Ce niveau d'effort n'est pas disponible pour le registre choisi. Choisissez un autre niveau.",
  error_model_unavailable: "Le registre choisi n'est pas disponible. Choisissez un autre registre.",
  error_generic: "Impossible de joindre l'assistant IA (erreur {{status}}). Réessayez.",
  error_no_credit: "Le crédit IA de cet espace de travail est épuisé.",
  error_forbidden: "Vous n'avez pas l'autorisation d'utiliser l'assistant IA.",
  error_rate_limited: "Trop de requêtes. Patientez un instant et réessayez.",
  error_attachments: "Joignez au plus quatre images PNG, JPEG ou WebP, pour 2 Mo au total au maximum.",
  tools_no_document: "Aucun document n'est ouvert.",
  context_indexing: "Lecture du document…",
  context_pages: "{{count}} pages dans le contexte",
  context_pages_one: "{{count}} page dans le contexte",
  context_of_total: "sur {{total}}",
  context_scanned: "Document numérisé : l'OCR est nécessaire pour le lire",
  unsaved_changes: "Modifications non enregistrées",
};

export default aiServiceFr;
