import type { Table } from "./it";

const es: Table = {
  app: {
    browser_preview_title: "Vista previa en el navegador",
    browser_preview_description:
      "Estás usando Quiva en un navegador: abre la aplicación de escritorio para abrir y editar PDF.",
  },
  common: {
    page_alt: "Página {{page}}",
  },
  status_bar: {
    page: "Página",
  },
  viewer: {
    rendering_page: "Renderizando página {{page}}…",
    rendering_page_of: "Renderizando página {{page}} de {{total}}…",
    render_unavailable: "Renderizado no disponible",
    pages_size: "{{pages}} páginas · {{size}} KB",
  },
  errors: {
    ai: "El asistente no ha podido responder.",
    auth: "No se pudo iniciar sesión.",
    auth_missing_code: "La respuesta de inicio de sesión estaba incompleta. Inténtalo de nuevo.",
    auth_missing_state: "La respuesta de inicio de sesión estaba incompleta. Inténtalo de nuevo.",
    auth_missing_verifier: "La sesión de inicio ha caducado. Empieza de nuevo.",
    auth_no_login: "No hay ningún inicio de sesión en curso. Empieza de nuevo.",
    auth_no_refresh_token: "La sesión ha caducado. Inicia sesión de nuevo.",
    auth_state_mismatch:
      "No se pudo verificar el inicio de sesión y se ha interrumpido por seguridad. Inténtalo de nuevo.",
    cert_wrong_password: "Contraseña del certificado incorrecta, o formato no admitido.",
    document_empty: "El documento no contiene páginas.",
    docx_not_created: "No se ha creado el archivo de Word.",
    file_not_found: "El archivo ya no existe en esa ubicación.",
    invalid_page: "Esa página no existe en el documento.",
    io: "No se ha podido leer o escribir el archivo.",
    last_page: "No puedes eliminar la única página de un documento.",
    network: "Sin conexión con el servicio Quiva.",
    no_file_selected: "Selecciona al menos un archivo.",
    no_image_selected: "Selecciona al menos una imagen.",
    no_pages_selected: "Selecciona al menos una página válida.",
    no_text_extractable:
      "No se ha encontrado texto seleccionable. Ejecuta el OCR o abre un PDF con texto.",
    no_text_or_image: "Añade primero texto o una imagen.",
    ocr_failed: "El OCR ha fallado. Comprueba que el motor OCR esté instalado.",
    ocr_no_result: "El OCR no ha encontrado texto en estas páginas.",
    password_required: "Este PDF necesita una contraseña para abrirse.",
    pdf: "No se ha podido procesar el PDF.",
    pdfium_unavailable: "El motor PDF no está disponible. Reinstala Quiva para restaurarlo.",
    save_as_failed: "No se ha podido guardar la copia",
    save_failed: "No se ha podido guardar el documento",
    signature_placeholder_missing: "Al PDF le falta el espacio reservado para la firma.",
    signature_too_large:
      "La firma no cabe en el espacio reservado. El archivo NO se ha guardado como firmado.",
    unknown: "Algo ha salido mal.",
    windows_only: "Esta función solo está disponible en Windows.",
  },
};

export default es;
