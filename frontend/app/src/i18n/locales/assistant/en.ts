import type { AiServiceTable } from "./it";

const aiServiceEn: AiServiceTable = {
  error_not_authenticated: "Sign in to use the AI assistant.",
  error_session_expired: "Your session has expired. Sign in again to use the AI.",
  error_invalid_effort: "This effort level is not available for the selected register. Choose another level.",
  error_model_unavailable: "The selected register is unavailable. Choose another register.",
  error_generic: "Couldn't reach the AI assistant (error {{status}}). Try again.",
  error_no_credit: "The AI credit for this workspace has run out.",
  error_forbidden: "You don't have permission to use the AI assistant.",
  error_rate_limited: "Too many requests. Wait a moment and try again.",
  error_attachments: "Attach up to four PNG, JPEG or WebP images, totaling at most 2 MB.",
  tools_no_document: "No document is open.",
  context_indexing: "Reading the document…",
  context_pages: "{{count}} pages in context",
  context_pages_one: "{{count}} page in context",
  context_of_total: "of {{total}}",
  context_scanned: "Scanned document: OCR is needed to read it",
  unsaved_changes: "Unsaved changes",
};

export default aiServiceEn;
