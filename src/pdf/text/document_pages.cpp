#include "pdf/text/document_pages.h"

#include <algorithm>
#include <array>

#include "core/json_args.h"
#include "core/json_message.h"
#include "core/path_policy.h"
#include "core/unicode.h"
#include "pdf/engine/pdfium_handles.h"
#include "pdf/engine/session.h"
#include "pdf/text/commands.h"

namespace quiva {

namespace {

constexpr std::array<std::string_view, 3> kRequestKeys = {"path", "page_from", "page_to"};

tl::expected<std::optional<std::uint32_t>, std::string> optional_u32(const nlohmann::json& v) {
  if (v.is_null()) return std::optional<std::uint32_t>();
  auto n = json_read::as_u32(v);
  if (!n) return tl::unexpected(n.error());
  return std::optional<std::uint32_t>(*n);
}

std::uint64_t scalar_count(std::string_view utf8) {
  // Every byte that does not continue a sequence starts one scalar value.
  return static_cast<std::uint64_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

AppError no_engine() {
  return AppError::coded("ai", "pdfium_unavailable",
                         "PDFium non disponibile per estrarre il testo");
}

}  // namespace

tl::expected<DocumentPagesRequest, std::string> read_document_pages_request(
    const nlohmann::json& value) {
  if (auto twice = repeated_key(value);
      twice && std::find(kRequestKeys.begin(), kRequestKeys.end(), *twice) != kRequestKeys.end()) {
    return tl::unexpected("duplicate field `" + *twice + "`");
  }
  return json_read::read_record<DocumentPagesRequest>(
      value, kRequestKeys, 1, 1, "DocumentPagesRequest",
      [](DocumentPagesRequest& r, std::size_t i,
         const nlohmann::json& v) -> tl::expected<void, std::string> {
        if (i == 0) {
          auto path = json_read::as_string(v);
          if (!path) return tl::unexpected(path.error());
          r.path = std::move(*path);
          return {};
        }
        auto bound = optional_u32(v);
        if (!bound) return tl::unexpected(bound.error());
        (i == 1 ? r.page_from : r.page_to) = *bound;
        return {};
      });
}

void to_json(nlohmann::ordered_json& j, const PageText& page) {
  j = nlohmann::ordered_json::object();
  j["page_index"] = page.page_index;
  j["text"] = page.text;
  j["char_count"] = page.char_count;
}

std::string normalize_page_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::size_t line_end = end;
    if (!last && line_end > start && text[line_end - 1] == '\r') --line_end;
    if (!out.empty() || start > 0) out += '\n';
    out.append(text.substr(start, line_end - start));
    start = last ? text.size() : end + 1;
  }
  return out;
}

Result<std::vector<PageText>> extract_document_pages(const DocumentPagesRequest& request) {
  auto checked = check_read_path(request.path);
  if (!checked) return fail(checked.error());
  std::optional<EngineSession> session = lock_reading_session(std::move(*checked));
  if (!session) return fail(no_engine());
  if (auto opened = session->open(); !opened) {
    return fail(AppError::ai("Caricamento PDF fallito: " + opened.error().message()));
  }
  const PdfiumApi& api = session->api();
  const int pages = api.FPDF_GetPageCount(session->doc.get());
  if (pages <= 0) {
    return fail(AppError::coded("ai", "document_empty", "Il documento non contiene pagine"));
  }
  const auto n = static_cast<std::uint32_t>(pages);
  const std::uint32_t start = request.page_from ? std::min(*request.page_from, n) : 0;
  const std::uint32_t end = request.page_to ? std::max(start, std::min(*request.page_to, n)) : n;

  std::vector<PageText> out;
  out.reserve(end - start);
  for (std::uint32_t i = start; i < end; ++i) {
    auto page = session->page(i);
    if (!page) {
      return fail(AppError::ai("Accesso pagina " + std::to_string(i + 1) +
                               " fallito: " + page.error().message()));
    }
    std::string text;
    if (TextPagePtr tp = load_text_page(api, *page)) {
      text = normalize_page_text(read_page_text(api, page->get(), tp.get()));
    }
    const std::uint64_t count = scalar_count(text);
    out.push_back({i, std::move(text), count});
  }
  return out;
}

}  // namespace quiva
