import type { AiEditingTable } from "./it";

const aiEditingEs: AiEditingTable = {
  tools_bad_degrees: "La rotación solo puede ser de 90, 180 o 270 grados.",
  tools_reorder_incomplete: "El nuevo orden debe incluir las {{total}} páginas, cada una exactamente una vez.",
  tools_delete_all_pages: "Un documento no puede perder todas sus páginas: conserva al menos una de las {{total}}.",
  tools_no_redactions: "No hay recuadros que aplicar: propón primero las redacciones.",
  tools_empty_watermark: "Falta el texto de la marca de agua.",
  tools_bad_format: "Formato no admitido. Usa docx, txt, csv o png.",
  tools_destination_changed:
    "El archivo de destino tiene cambios sin guardar. Guarda una copia o termina antes esos cambios.",
  confirm_rotate: "¿Girar las páginas {{pages}} {{degrees}} grados?",
  confirm_delete_pages: "¿Eliminar las páginas {{pages}}?",
  confirm_reorder: "¿Reordenar las páginas en esta secuencia: {{order}}?",
  confirm_insert_blank: "¿Insertar una página en blanco después de la página {{page}}?",
  confirm_extract: "¿Extraer las páginas {{pages}} en un archivo nuevo?",
  confirm_merge_pick: "¿Añadir otros PDF al documento? Eliges los archivos en la ventana que se abre.",
  confirm_watermark: "¿Estampar la marca de agua «{{text}}» en cada página?",
  confirm_compress: "¿Comprimir el documento?",
  confirm_apply_redactions:
    "¿Aplicar {{count}} redacciones? El texto bajo los recuadros se elimina del archivo: no hay vuelta atrás.",
  confirm_ocr: "¿Ejecutar OCR en el documento? En un documento largo tarda unos minutos.",
  confirm_export: "¿Exportar el documento como {{format}}?",
  confirm_sign: "¿Abrir el diálogo de firma digital? Firmas tú, con tu propio certificado.",
  confirm_save: "¿Escribir los cambios en {{file}}?",
  confirm_save_as: "¿Guardar el estado actual como un archivo nuevo?",
  redaction_proposed: "Propuesto por el asistente: aún sin confirmar, no se guarda.",
  redaction_confirm: "Confirmar",
};

export default aiEditingEs;
