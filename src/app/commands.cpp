// The command table. Adding a command is its body (in src/pdf/ or src/system/) and one row
// here: row<&body>("name", Async, "key", ...), one key per body parameter in parameter order
// (app/command_row.h), and .writes("outputKey", "inputKey") on a row that writes a file (the
// dispatcher locks that file for the call; see app/dispatcher.h). A body whose parameters do not
// match the command's keys gets a small adapter below; a record argument gets a reader in
// app/record_readers.h.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/command.h"
#include "app/command_row.h"
#include "app/pending_file.h"
#include "app/record_readers.h"
#include "crypto/identity.h"
#include "pdf/annotations/flatten.h"
#include "pdf/batch/batch.h"
#include "pdf/convert/docx_export.h"
#include "pdf/convert/images_to_pdf.h"
#include "pdf/convert/text_export.h"
#include "pdf/document/document.h"
#include "pdf/document/security.h"
#include "pdf/ocr/ocr.h"
#include "pdf/pages/pages.h"
#include "pdf/pages/split.h"
#include "pdf/print/print.h"
#include "pdf/redaction/redaction.h"
#include "pdf/render/compare.h"
#include "pdf/render/render.h"
#include "pdf/signatures/sign_pdf.h"
#include "pdf/signatures/verify.h"
#include "pdf/text/commands.h"
#include "pdf/text/document_pages.h"
#include "pdf/text/text_edit.h"
#include "pdf/watermark/watermark.h"
#include "services/account.h"
#include "services/share_link.h"
#include "services/sign_in.h"
#include "system/files.h"
#include "system/user_folders.h"
#include "system/working_copies.h"

namespace quiva {

namespace {

using enum CommandKind;

// Adapters: bodies whose parameters are not the command's keys as they stand.

// The pending path lives in the application's managed states.
std::optional<std::string> take_pending_file(AppContext& context) {
  return take_pending_path(context.states.pending_file);
}

// The keys come in the order path, pageIndex, scale, outputPath.
Result<std::string> export_page_image(std::string_view path, std::uint32_t page_index, float scale,
                                      std::string_view output_path) {
  return render_page_to_file(path, output_path, page_index, scale);
}

// The bodies that report progress take the application's sink.
Result<CompareResult> compare_pdfs_command(AppContext& context, std::string_view path_a,
                                           std::string_view path_b) {
  return compare_pdfs(path_a, path_b, context.progress);
}

Result<std::vector<std::string>> batch_process_command(AppContext& context,
                                                       const std::vector<std::string>& files,
                                                       std::string_view operation,
                                                       std::string_view output_dir,
                                                       const nlohmann::json* params) {
  return batch_process(files, operation, output_dir, params, context.progress);
}

// The account's bodies work on the process's store file; logout tells every window.
Result<std::optional<auth::UserInfo>> restore_auth() {
  return auth::restore_auth(auth::auth_store());
}
Result<std::optional<std::string>> get_access_token() { return auth::get_access_token(); }
Result<void> logout(AppContext& context) {
  auto done = auth::logout(auth::auth_store());
  if (context.emit) context.emit("auth-changed", nullptr);
  return done;
}
// The authorize page opens in the system browser; the reply does not wait for the user.
Result<void> start_login(AppContext& context) {
  auto url = auth::begin_sign_in(context.states.auth_config, context.states.pending_login);
  if (!url) return fail(url.error());
  auto opened = context.desktop.open_with_default_app(*url);
  if (!opened) return fail(AppError::auth(opened.error().message()));
  return {};
}
Result<auth::StoredTokens> handle_callback(AppContext& context, std::string_view url) {
  auto done = auth::complete_sign_in(context.states.auth_config, context.states.pending_login,
                                     auth::auth_store(), url);
  if (!done) return fail(done.error());
  if (context.emit) {
    context.emit("auth-changed", done->user ? nlohmann::ordered_json(auth::user_json(*done->user))
                                            : nlohmann::ordered_json(nullptr));
  }
  return done->tokens;
}
Result<auth::StoredTokens> refresh_access_token(AppContext& context) {
  return auth::refresh_tokens(context.states.auth_config);
}
// Share links are asked from the build's API origin only.
Result<share::ShareLink> create_share_link(std::string_view api_base, std::string_view access_token,
                                           std::string_view document_id,
                                           std::optional<std::uint32_t> expires_in_days) {
  return share::create_share_link(share::build_api_config(), api_base, access_token, document_id,
                                  expires_in_days);
}

// A recognition reports its pages through the application's progress sink.
Result<OcrResult> ocr_pdf_with_progress(AppContext& context, std::string_view path,
                                        std::string_view output_path, std::string_view language) {
  return ocr_pdf(context.progress, path, output_path, language);
}

// The print dialog and the default applications belong to the desktop around the window.
Result<bool> show_system_print_dialog(AppContext& context, std::string_view path,
                                      std::uint32_t total_pages) {
  return print_with_dialog(path, total_pages, [&](std::uint32_t page_count) {
    return context.desktop.choose_print(page_count);
  });
}

Result<void> open_with_system(AppContext& context, std::string_view path) {
  return open_in_system(path, [&](const std::string& target) {
    return context.desktop.open_with_default_app(target);
  });
}

constexpr auto kCommands = std::to_array<Command>({
    row<&take_pending_file>("take_pending_file", Sync),
    row<&get_home_dir>("get_home_dir", Async),
    row<&list_pdf_files>("list_pdf_files", Async, "dirPath"),
    row<&get_user_folders>("get_user_folders", Async),
    row<&system::working_copy_folder>("working_copy_folder", Async),

    // Documents
    row<&read_document_info>("open_pdf", Async, "path"),
    row<&get_bookmarks>("get_bookmarks", Async, "path"),
    row<&compress_document>("compress_pdf", Async, "path", "outputPath")
        .writes("outputPath", "path"),
    row<&copy_file>("copy_file", Async, "path", "outputPath").writes("outputPath", "path"),
    row<&create_blank_pdf>("create_blank_pdf", Async, "outputPath", "title").writes("outputPath"),
    row<&encrypt_document>("encrypt_pdf", Async, "path", "userPassword", "ownerPassword",
                           "outputPath")
        .writes("outputPath", "path"),

    // Pages
    row<&extract_pages>("extract_pages", Async, "path", "pages", "outputPath")
        .writes("outputPath", "path"),
    row<&merge_pdfs>("merge_pdfs", Async, "paths", "outputPath").writes("outputPath", "paths"),
    row<&reorder_pages>("reorder_pages", Async, "path", "newOrder", "outputPath")
        .writes("outputPath", "path"),
    row<&insert_blank_page>("insert_blank_page", Async, "path", "afterIndex", "outputPath")
        .writes("outputPath", "path"),
    // The parts are new files in the folder, never the input: the folder is the lock.
    row<&split_pdf>("split_pdf", Async, "path", "outputDir", "mode", "everyN", "ranges")
        .writes("outputDir"),
    row<&delete_page>("delete_page", Async, "path", "pageIndex", "outputPath")
        .writes("outputPath", "path"),
    row<&rotate_page>("rotate_page", Async, "path", "pageIndex", "degrees", "outputPath")
        .writes("outputPath", "path"),
    row<&rotate_all_pages>("rotate_all_pages", Async, "path", "degrees", "outputPath")
        .writes("outputPath", "path"),

    // Rendering
    row<&render_page>("render_page", Async, "path", "pageIndex", "options"),
    row<&get_page_dimensions>("get_page_dimensions", Async, "path", "pageIndex"),
    row<&export_page_image>("export_page_image", Async, "path", "pageIndex", "scale", "outputPath")
        .writes("outputPath", "path"),

    // Drawing on pages
    // Without an outputPath the file at path is rewritten: the dispatcher then locks path.
    row<&flatten_document_annotations>("flatten_annotations", Async, "path", "annotations",
                                       "outputPath")
        .writes("outputPath", "path"),
    row<&add_watermark>("add_watermark", Async, "path", "outputPath", "watermarkText",
                        "watermarkImage", "fontSize", "opacity", "rotation", "color", "position",
                        "fontFamily", "scale")
        .writes("outputPath", "path"),
    row<&apply_redactions>("apply_redactions", Async, "path", "outputPath", "redactions")
        .writes("outputPath", "path"),

    // Text
    row<&extract_page_text>("extract_page_text", Async, "path", "pageIndex"),
    row<&search_pdf>("search_pdf", Async, "path", "query", "mode"),
    row<&get_search_rects>("get_search_rects", Async, "path", "pageIndex", "query", "mode"),
    row<&get_text_blocks>("get_text_blocks", Async, "path", "pageIndex"),
    row<&get_text_block_at_position>("get_text_block_at_position", Async, "path", "pageIndex",
                                     "pdfX", "pdfY"),
    // The assistant's index reads windows of pages.
    row<&extract_document_pages>("extract_document_pages", Async, "request"),
    // The file at path is rewritten in place.
    row<&apply_text_edits>("apply_text_edits", Async, "path", "pageIndex", "edits").writes("path"),

    // Comparison and batch
    row<&compare_pdfs_command>("compare_pdfs", Async, "pathA", "pathB"),
    // The outputs are new files in the folder, checked against the inputs before any work.
    row<&batch_process_command>("batch_process", Async, "files", "operation", "outputDir", "params")
        .writes("outputDir"),
    // Account
    row<&restore_auth>("restore_auth", Async),
    row<&get_access_token>("get_access_token", Async),
    row<&logout>("logout", Async),
    // Conversions
    row<&pdf_to_txt>("pdf_to_txt", Async, "path", "outputPath").writes("outputPath", "path"),
    row<&pdf_to_csv>("pdf_to_csv", Async, "path", "outputPath").writes("outputPath", "path"),
    row<&pdf_to_docx>("pdf_to_docx", Async, "path", "outputPath").writes("outputPath", "path"),
    row<&images_to_pdf>("images_to_pdf", Async, "imagePaths", "outputPath", "paperSize", "margin")
        .writes("outputPath", "imagePaths"),
    row<&start_login>("start_login", Async),
    row<&handle_callback>("handle_callback", Async, "url"),
    row<&refresh_access_token>("refresh_access_token", Async),
    row<&create_share_link>("create_share_link", Async, "apiBase", "accessToken", "documentId",
                            "expiresInDays"),

    // Signatures
    row<&read_certificate_info>("read_certificate_info", Async, "certificatePath",
                                "certificatePassword"),
    row<&verify_pdf_signature>("verify_pdf_signature", Async, "path"),
    row<&sign_pdf_x509>("sign_pdf_x509", Async, "path", "outputPath", "certificatePath",
                        "certificatePassword", "reason", "location", "sigPage", "sigX", "sigY",
                        "sigWidth", "sigHeight")
        .writes("outputPath", "path"),

    // Text recognition
    row<&ocr_check_tesseract>("ocr_check_tesseract", Async),
    row<&ocr_pdf_with_progress>("ocr_pdf", Async, "path", "outputPath", "language")
        .writes("outputPath", "path"),
    // Printing and the system's applications
    row<&list_printers>("list_printers", Async),
    row<&print_pdf>("print_pdf", Async, "path", "pages", "copies", "printer"),
    row<&show_system_print_dialog>("show_system_print_dialog", Async, "path", "totalPages"),
    row<&open_with_system>("open_in_system", Async, "path"),
});

static_assert(names_are_unique(kCommands), "two commands share a name");

}  // namespace

std::span<const Command> command_table() { return kCommands; }

}  // namespace quiva
