// The command table. Adding a command is one row here and one handler that reads the
// arguments (in the order of the command's keys) and calls the typed body.
#include <array>

#include "app/command.h"
#include "app/pending_file.h"
#include "pdf/document/document.h"
#include "pdf/document/security.h"
#include "pdf/pages/pages.h"
#include "pdf/pages/split.h"
#include "pdf/render/render.h"
#include "pdf/text/commands.h"
#include "system/files.h"

namespace quiva {

namespace {

Answer handle_take_pending_file(AppContext& context, const Args&) {
  return answer(take_pending_path(context.states.pending_file));
}

Answer handle_get_home_dir(AppContext&, const Args&) { return answer(get_home_dir()); }

Answer handle_list_pdf_files(AppContext&, const Args& args) {
  auto dir_path = args.string("dirPath");
  if (!dir_path) return reject_args(args, dir_path.error());
  return answer(list_pdf_files(*dir_path));
}

// Documents

Answer handle_open_pdf(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  return answer(read_document_info(*path));
}

Answer handle_get_bookmarks(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  return answer(get_bookmarks(*path));
}

Answer handle_compress_pdf(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto output_path = args.string("outputPath");
  if (!output_path) return reject_args(args, output_path.error());
  return answer(compress_document(*path, *output_path));
}

Answer handle_copy_file(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto output_path = args.string("outputPath");
  if (!output_path) return reject_args(args, output_path.error());
  return answer(copy_file(*path, *output_path));
}

Answer handle_create_blank_pdf(AppContext&, const Args& args) {
  auto output_path = args.string("outputPath");
  if (!output_path) return reject_args(args, output_path.error());
  auto title = args.string("title");
  if (!title) return reject_args(args, title.error());
  return answer(create_blank_pdf(*output_path, *title));
}

Answer handle_encrypt_pdf(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto user_password = args.string("userPassword");
  if (!user_password) return reject_args(args, user_password.error());
  auto owner_password = args.string("ownerPassword");
  if (!owner_password) return reject_args(args, owner_password.error());
  auto output_path = args.string("outputPath");
  if (!output_path) return reject_args(args, output_path.error());
  return answer(encrypt_document(*path, *user_password, *owner_password, *output_path));
}

// Pages

Answer handle_extract_pages(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto pages = args.u32_list("pages");
  if (!pages) return reject_args(args, pages.error());
  auto output_path = args.string("outputPath");
  if (!output_path) return reject_args(args, output_path.error());
  return answer(extract_pages(*path, *pages, *output_path));
}

Answer handle_merge_pdfs(AppContext&, const Args& args) {
  auto paths = args.string_list("paths");
  if (!paths) return reject_args(args, paths.error());
  auto output_path = args.string("outputPath");
  if (!output_path) return reject_args(args, output_path.error());
  return answer(merge_pdfs(*paths, *output_path));
}

Answer handle_reorder_pages(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto new_order = args.u32_list("newOrder");
  if (!new_order) return reject_args(args, new_order.error());
  auto output_path = args.string("outputPath");
  if (!output_path) return reject_args(args, output_path.error());
  return answer(reorder_pages(*path, *new_order, *output_path));
}

Answer handle_insert_blank_page(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto after_index = args.u32("afterIndex");
  if (!after_index) return reject_args(args, after_index.error());
  auto output_path = args.string("outputPath");
  if (!output_path) return reject_args(args, output_path.error());
  return answer(insert_blank_page(*path, *after_index, *output_path));
}

Answer handle_split_pdf(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto output_dir = args.string("outputDir");
  if (!output_dir) return reject_args(args, output_dir.error());
  auto mode = args.optional_string("mode");
  if (!mode) return reject_args(args, mode.error());
  auto every_n = args.optional_u32("everyN");
  if (!every_n) return reject_args(args, every_n.error());
  auto ranges = args.optional_string("ranges");
  if (!ranges) return reject_args(args, ranges.error());
  return answer(split_pdf(*path, *output_dir, *mode, *every_n, *ranges));
}

Answer handle_delete_page(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto page_index = args.u32("pageIndex");
  if (!page_index) return reject_args(args, page_index.error());
  auto output_path = args.string("outputPath");
  if (!output_path) return reject_args(args, output_path.error());
  return answer(delete_page(*path, *page_index, *output_path));
}

Answer handle_rotate_page(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto page_index = args.u32("pageIndex");
  if (!page_index) return reject_args(args, page_index.error());
  auto degrees = args.u16("degrees");
  if (!degrees) return reject_args(args, degrees.error());
  auto output_path = args.string("outputPath");
  if (!output_path) return reject_args(args, output_path.error());
  return answer(rotate_page(*path, *page_index, *degrees, *output_path));
}

Answer handle_rotate_all_pages(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto degrees = args.u16("degrees");
  if (!degrees) return reject_args(args, degrees.error());
  auto output_path = args.string("outputPath");
  if (!output_path) return reject_args(args, output_path.error());
  return answer(rotate_all_pages(*path, *degrees, *output_path));
}

// Rendering

Answer handle_render_page(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto page_index = args.u32("pageIndex");
  if (!page_index) return reject_args(args, page_index.error());
  auto options_value = args.value("options");
  if (!options_value) return reject_args(args, options_value.error());
  auto options = read_render_options(*options_value);
  if (!options) return reject_args(args, ArgError{"options", options.error()});
  return answer(render_page(*path, *page_index, *options));
}

Answer handle_get_page_dimensions(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto page_index = args.u32("pageIndex");
  if (!page_index) return reject_args(args, page_index.error());
  return answer(get_page_dimensions(*path, *page_index));
}

Answer handle_export_page_image(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto page_index = args.u32("pageIndex");
  if (!page_index) return reject_args(args, page_index.error());
  auto scale = args.f32("scale");
  if (!scale) return reject_args(args, scale.error());
  auto output_path = args.string("outputPath");
  if (!output_path) return reject_args(args, output_path.error());
  return answer(render_page_to_file(*path, *output_path, *page_index, *scale));
}

// Text

Answer handle_extract_page_text(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto page_index = args.u32("pageIndex");
  if (!page_index) return reject_args(args, page_index.error());
  return answer(extract_page_text(*path, *page_index));
}

Answer handle_search_pdf(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto query = args.string("query");
  if (!query) return reject_args(args, query.error());
  auto mode = args.string("mode");
  if (!mode) return reject_args(args, mode.error());
  return answer(search_pdf(*path, *query, *mode));
}

Answer handle_get_search_rects(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto page_index = args.u32("pageIndex");
  if (!page_index) return reject_args(args, page_index.error());
  auto query = args.string("query");
  if (!query) return reject_args(args, query.error());
  auto mode = args.string("mode");
  if (!mode) return reject_args(args, mode.error());
  return answer(get_search_rects(*path, *page_index, *query, *mode));
}

Answer handle_get_text_blocks(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto page_index = args.u32("pageIndex");
  if (!page_index) return reject_args(args, page_index.error());
  return answer(get_text_blocks(*path, *page_index));
}

Answer handle_get_text_block_at_position(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return reject_args(args, path.error());
  auto page_index = args.u32("pageIndex");
  if (!page_index) return reject_args(args, page_index.error());
  auto pdf_x = args.f32("pdfX");
  if (!pdf_x) return reject_args(args, pdf_x.error());
  auto pdf_y = args.f32("pdfY");
  if (!pdf_y) return reject_args(args, pdf_y.error());
  auto block = get_text_block_at_position(*path, *page_index, *pdf_x, *pdf_y);
  if (!block) return reject_error(block.error());
  return answer(*block);
}

constexpr auto kCommands = std::to_array<Command>({
    {"take_pending_file", CommandKind::Sync, handle_take_pending_file},
    {"get_home_dir", CommandKind::Async, handle_get_home_dir},
    {"list_pdf_files", CommandKind::Async, handle_list_pdf_files},
    {"open_pdf", CommandKind::Async, handle_open_pdf},
    {"get_bookmarks", CommandKind::Async, handle_get_bookmarks},
    {"compress_pdf", CommandKind::Async, handle_compress_pdf},
    {"copy_file", CommandKind::Async, handle_copy_file},
    {"create_blank_pdf", CommandKind::Async, handle_create_blank_pdf},
    {"extract_pages", CommandKind::Async, handle_extract_pages},
    {"merge_pdfs", CommandKind::Async, handle_merge_pdfs},
    {"reorder_pages", CommandKind::Async, handle_reorder_pages},
    {"insert_blank_page", CommandKind::Async, handle_insert_blank_page},
    {"split_pdf", CommandKind::Async, handle_split_pdf},
    {"delete_page", CommandKind::Async, handle_delete_page},
    {"rotate_page", CommandKind::Async, handle_rotate_page},
    {"rotate_all_pages", CommandKind::Async, handle_rotate_all_pages},
    {"render_page", CommandKind::Async, handle_render_page},
    {"get_page_dimensions", CommandKind::Async, handle_get_page_dimensions},
    {"export_page_image", CommandKind::Async, handle_export_page_image},
    {"encrypt_pdf", CommandKind::Async, handle_encrypt_pdf},
    {"extract_page_text", CommandKind::Async, handle_extract_page_text},
    {"search_pdf", CommandKind::Async, handle_search_pdf},
    {"get_search_rects", CommandKind::Async, handle_get_search_rects},
    {"get_text_blocks", CommandKind::Async, handle_get_text_blocks},
    {"get_text_block_at_position", CommandKind::Async, handle_get_text_block_at_position},
});

}  // namespace

std::span<const Command> command_table() { return kCommands; }

}  // namespace quiva
