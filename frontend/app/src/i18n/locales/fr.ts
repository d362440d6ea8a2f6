import type { Table } from "./it";

const fr: Table = {
  app: {
    browser_preview_title: "Aperçu dans le navigateur",
    browser_preview_description:
      "Vous utilisez Quiva dans un navigateur : ouvrez l'application de bureau pour ouvrir et modifier des PDF.",
  },
  common: {
    page_alt: "Page {{page}}",
  },
  status_bar: {
    page: "Page",
  },
  viewer: {
    rendering_page: "Rendu de la page {{page}}…",
    rendering_page_of: "Rendu de la page {{page}} sur {{total}}…",
    render_unavailable: "Rendu indisponible",
    pages_size: "{{pages}} pages · {{size}} Ko",
  },
  errors: {
    ai: "L'assistant n'a pas pu répondre.",
    auth: "Échec de la connexion.",
    auth_missing_code: "La réponse de connexion était incomplète. Réessayez.",
    auth_missing_state: "La réponse de connexion était incomplète. Réessayez.",
    auth_missing_verifier: "La session de connexion a expiré. Recommencez.",
    auth_no_login: "Aucune connexion en cours. Recommencez.",
    auth_no_refresh_token: "La session a expiré. Reconnectez-vous.",
    auth_state_mismatch:
      "La connexion n'a pas pu être vérifiée et a été interrompue par sécurité. Réessayez.",
    cert_wrong_password: "Mot de passe du certificat incorrect, ou format non pris en charge.",
    document_empty: "Le document ne contient aucune page.",
    docx_not_created: "Le fichier Word n'a pas été créé.",
    file_not_found: "Le fichier n'existe plus à cet emplacement.",
    invalid_page: "Cette page n'existe pas dans le document.",
    io: "Impossible de lire ou d'écrire le fichier.",
    last_page: "Vous ne pouvez pas supprimer l'unique page d'un document.",
    network: "Aucune connexion au service Quiva.",
    no_file_selected: "Sélectionnez au moins un fichier.",
    no_image_selected: "Sélectionnez au moins une image.",
    no_pages_selected: "Sélectionnez au moins une page valide.",
    no_text_extractable:
      "Aucun texte sélectionnable trouvé. Lancez l'OCR ou ouvrez un PDF textuel.",
    no_text_or_image: "Ajoutez d'abord du texte ou une image.",
    ocr_failed: "L'OCR a échoué. Vérifiez que le moteur OCR est installé.",
    ocr_no_result: "L'OCR n'a trouvé aucun texte sur ces pages.",
    password_required: "Ce PDF nécessite un mot de passe pour être ouvert.",
    pdf: "Impossible de traiter le PDF.",
    pdfium_unavailable: "Le moteur PDF n'est pas disponible. Réinstallez Quiva pour le rétablir.",
    save_as_failed: "Impossible d'enregistrer la copie",
    save_failed: "Impossible d'enregistrer le document",
    signature_placeholder_missing: "Il manque dans le PDF l'espace réservé à la signature.",
    signature_too_large:
      "La signature ne tient pas dans l'espace réservé. Le fichier n'a PAS été enregistré comme signé.",
    unknown: "Une erreur s'est produite.",
    windows_only: "Cette fonction n'est disponible que sous Windows.",
  },
};

export default fr;
