import type { Table } from "./it";

const en: Table = {
  app: {
    browser_preview_title: "Browser preview",
    browser_preview_description:
      "You are using Quiva in a browser: open the desktop application to open and edit PDFs.",
  },
  common: {
    page_alt: "Page {{page}}",
  },
  status_bar: {
    page: "Page",
  },
  viewer: {
    rendering_page: "Rendering page {{page}}…",
    rendering_page_of: "Rendering page {{page}} of {{total}}…",
    render_unavailable: "Rendering unavailable",
    pages_size: "{{pages}} pages · {{size}} KB",
  },
  errors: {
    ai: "The assistant could not answer.",
    auth: "Sign-in failed.",
    auth_missing_code: "The sign-in response was incomplete. Please try again.",
    auth_missing_state: "The sign-in response was incomplete. Please try again.",
    auth_missing_verifier: "The sign-in session has expired. Start again.",
    auth_no_login: "No sign-in is in progress. Start again.",
    auth_no_refresh_token: "Your session has expired. Please sign in again.",
    auth_state_mismatch: "The sign-in could not be verified and was stopped for safety. Please try again.",
    cert_wrong_password: "Wrong certificate password, or unsupported format.",
    document_empty: "The document has no pages.",
    docx_not_created: "The Word file was not created.",
    file_not_found: "The file no longer exists at that location.",
    invalid_page: "That page does not exist in the document.",
    io: "The file could not be read or written.",
    last_page: "You cannot delete the only page of a document.",
    network: "No connection to the Quiva service.",
    no_file_selected: "Select at least one file.",
    no_image_selected: "Select at least one image.",
    no_pages_selected: "Select at least one valid page.",
    no_text_extractable: "No selectable text was found. Run OCR or open a text PDF.",
    no_text_or_image: "Add some text or an image first.",
    ocr_failed: "OCR failed. Check that the OCR engine is installed.",
    ocr_no_result: "OCR found no text on these pages.",
    password_required: "This PDF needs a password to be opened.",
    pdf: "The PDF could not be processed.",
    pdfium_unavailable: "The PDF engine is not available. Reinstall Quiva to restore it.",
    save_as_failed: "The copy could not be saved",
    save_failed: "The document could not be saved",
    signature_placeholder_missing: "The PDF lacks the space reserved for the signature.",
    signature_too_large:
      "The signature does not fit in the reserved space. The file was NOT saved as signed.",
    unknown: "Something went wrong.",
    windows_only: "This feature is only available on Windows.",
  },
};

export default en;
