#include "pdf/text/document_pages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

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

// Pages one reader takes at a time.
constexpr std::uint32_t kShare = 4;
// A window at least this long is shared with engine instances that are free, up to
// kMaxReaders readers in all.
constexpr std::uint32_t kPagesForHelpers = 12;
constexpr std::size_t kMaxReaders = 4;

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
  const std::uint32_t count = end - start;

  // The window's pages, read in shares taken in turn by this thread and, for a longer window
  // of a document the engine reads as it is, by helpers on engine instances that are free
  // (each keeps the document open for the next window). A page a helper or this thread cannot
  // load quickly is read again below, in order, with the session's own repair and errors.
  std::vector<std::optional<std::string>> texts(count);
  std::atomic<std::uint32_t> next{0};
  const auto read_shares = [&](const PdfiumApi& engine, const DocumentPtr& doc) {
    for (std::uint32_t from = next.fetch_add(kShare); from < count; from = next.fetch_add(kShare)) {
      for (std::uint32_t k = from; k < std::min(count, from + kShare); ++k) {
        const int index = static_cast<int>(start + k);
        PagePtr page = load_page(engine, doc, index);
        if (!page) continue;
        std::string text;
        if (TextPagePtr tp = load_text_page(engine, page)) {
          text = normalize_page_text(read_page_text(engine, page.get(), tp.get()));
        }
        texts[k] = std::move(text);
      }
    }
  };
  // One instance of the pool is left to the other commands (the viewer renders meanwhile).
  std::size_t helpers = 0;
  if (!session->repaired && count >= kPagesForHelpers) {
    const std::size_t readers =
        std::min<std::size_t>({std::max<std::size_t>(1, engine_instance_count() - 1), kMaxReaders,
                               std::max<std::size_t>(1, std::thread::hardware_concurrency()),
                               (count + kShare - 1) / kShare});
    helpers = readers - 1;
  }
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  const auto help = [&, path = session->path] {
    // Only a free instance helps, and one that sees another page count leaves its share to the
    // others.
    if (next.load() >= count) return;
    std::optional<EngineSession> own = try_lock_reading_session(path);
    if (!own || !own->open() || own->repaired ||
        own->api().FPDF_GetPageCount(own->doc.get()) != pages)
      return;
    read_shares(own->api(), own->doc);
  };
  for (std::size_t h = 0; h < helpers; ++h) {
    try {
      threads.emplace_back(help);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the readers started so far do the window
    }
  }
  read_shares(api, session->doc);
  for (std::thread& t : threads) t.join();

  std::vector<PageText> out;
  out.reserve(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t i = start + k;
    if (!texts[k]) {
      auto page = session->page(i);
      if (!page) {
        return fail(AppError::ai("Accesso pagina " + std::to_string(i + 1) +
                                 " fallito: " + page.error().message()));
      }
      std::string text;
      if (TextPagePtr tp = load_text_page(api, *page)) {
        text = normalize_page_text(read_page_text(api, page->get(), tp.get()));
      }
      texts[k] = std::move(text);
    }
    std::string& text = *texts[k];
    const std::uint64_t chars = scalar_count(text);
    out.push_back({i, std::move(text), chars});
  }
  return out;
}

}  // namespace quiva
