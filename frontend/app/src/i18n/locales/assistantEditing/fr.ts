import type { AiEditingTable } from "./it";

const aiEditingFr: AiEditingTable = {
  tools_bad_degrees: "La rotation ne peut être que de 90, 180 ou 270 degrés.",
  tools_reorder_incomplete: "Le nouvel ordre doit lister les {{total}} pages, chacune une seule fois.",
  tools_delete_all_pages: "Un document ne peut pas perdre toutes ses pages : gardez-en au moins une sur {{total}}.",
  tools_no_redactions: "Aucun cadre à appliquer : proposez d'abord les caviardages.",
  tools_empty_watermark: "Le texte du filigrane est manquant.",
  tools_bad_format: "Format non pris en charge. Utilisez docx, txt, csv ou png.",
  tools_destination_changed:
    "Le fichier de destination a des modifications non enregistrées. Enregistrez une copie ou terminez d'abord ces modifications.",
  confirm_rotate: "Faire pivoter les pages {{pages}} de {{degrees}} degrés ?",
  confirm_delete_pages: "Supprimer les pages {{pages}} ?",
  confirm_reorder: "Réordonner les pages dans cette séquence : {{order}} ?",
  confirm_insert_blank: "Insérer une page blanche après la page {{page}} ?",
  confirm_extract: "Extraire les pages {{pages}} dans un nouveau fichier ?",
  confirm_merge_pick:
    "Ajouter d'autres PDF à la suite du document ? Vous choisissez les fichiers dans la fenêtre qui s'ouvre.",
  confirm_watermark: "Apposer le filigrane « {{text}} » sur chaque page ?",
  confirm_compress: "Compresser le document ?",
  confirm_apply_redactions:
    "Appliquer {{count}} caviardages ? Le texte sous les cadres est retiré du fichier : aucun retour en arrière possible.",
  confirm_ocr: "Lancer l'OCR sur le document ? Sur un long document, cela prend quelques minutes.",
  confirm_export: "Exporter le document au format {{format}} ?",
  confirm_sign: "Ouvrir la boîte de dialogue de signature numérique ? Vous signez, avec votre propre certificat.",
  confirm_save: "Écrire les modifications dans {{file}} ?",
  confirm_save_as: "Enregistrer l'état actuel dans un nouveau fichier ?",
  redaction_proposed: "Proposé par l'assistant : pas encore confirmé, exclu des enregistrements.",
  redaction_confirm: "Confirmer",
};

export default aiEditingFr;
