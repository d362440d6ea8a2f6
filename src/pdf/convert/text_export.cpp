#include "pdf/convert/text_export.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/atomic_file.h"
#include "core/path_policy.h"
#include "core/unicode.h"
#include "pdf/engine/pdfium.h"
#include "pdf/engine/pdfium_handles.h"
#include "pdf/engine/session.h"

namespace quiva {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Pages read together by one engine instance before it takes the next chunk.
constexpr int kChunk = 16;
// A document at least this long is read by several engine instances side by side (as many as
// the pool has, up to kMaxReaders): a shorter one is read before a second instance is ready.
constexpr int kPagesForHelpers = 64;
constexpr std::size_t kMaxReaders = 4;

// The text inside the page's rectangle (0, 0, width, height), UTF-16 made UTF-8 with U+FFFD
// for an unpaired surrogate. `scratch` is reused from page to page: sized from the page's
// character count, one call of the engine reads the text; only when it fills the buffer is the
// text read again with the size-then-fill pair of calls.
std::string page_rect_text(const PdfiumApi& api, FPDF_PAGE page, FPDF_TEXTPAGE tp,
                           std::u16string& scratch) {
  const double width = api.FPDF_GetPageWidthF(page);
  const double height = api.FPDF_GetPageHeightF(page);
  const int chars = api.FPDFText_CountChars(tp);
  if (chars <= 0) return {};
  const std::size_t want = static_cast<std::size_t>(chars) * 2 + 64;
  if (scratch.size() < want) scratch.assign(want, u'\0');
  const int cap = static_cast<int>(std::min<std::size_t>(scratch.size(), INT32_MAX));
  int written = api.FPDFText_GetBoundedText(tp, 0, height, width, 0,
                                            reinterpret_cast<unsigned short*>(scratch.data()), cap);
  if (written >= cap) {
    const int count = api.FPDFText_GetBoundedText(tp, 0, height, width, 0, nullptr, 0);
    if (count <= 0) return {};
    scratch.assign(static_cast<std::size_t>(count), u'\0');
    written = api.FPDFText_GetBoundedText(tp, 0, height, width, 0,
                                          reinterpret_cast<unsigned short*>(scratch.data()), count);
  }
  std::size_t n = written > 0 ? std::min<std::size_t>(scratch.size(), written) : 0;
  while (n > 0 && scratch[n - 1] == u'\0') --n;
  return utf16_to_utf8_lossy(std::u16string_view(scratch.data(), n));
}

using PageSink = std::function<void(std::uint32_t index, std::string_view text)>;

// The common steps of both exports: the checks, every readable page's text handed to `sink`
// in page order, then the buffer written in one go. `what` names the format in the write
// failure ("TXT", "CSV").
[[nodiscard]] Result<void> export_text(std::string_view path, std::string_view output_path,
                                       std::string_view what, std::string& out,
                                       const PageSink& sink) {
  auto input = check_read_path(path);
  if (!input) return fail(input.error());
  auto output = check_write_path(output_path);
  if (!output) return fail(output.error());
  if (auto writable = check_output_writable(*output); !writable) return writable;

  out.assign(kBom);
  {
    auto session = open_engine_session_at(std::move(*input));
    if (!session) return fail(session.error());
    const PdfiumApi& api = session->api();
    const int count = api.FPDF_GetPageCount(session->doc.get());
    // One look for missing pages up front (a damaged file is repaired once); a page the
    // engine still cannot load is skipped.
    std::vector<std::uint32_t> all(static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint32_t>(i);
    (void)session->reach_pages(all);
    const int reached = std::max(api.FPDF_GetPageCount(session->doc.get()), 0);

    // The pages' texts, read in chunks taken in turn by this thread and, for a long document
    // the engine reads as it is (not a repaired copy), by helpers with engine instances of
    // their own; handed to the sink in page order once all are read.
    std::vector<std::optional<std::string>> texts(static_cast<std::size_t>(reached));
    std::atomic<int> next{0};
    const auto read_pages = [&](const PdfiumApi& engine, const DocumentPtr& doc) {
      std::u16string scratch;
      for (int start = next.fetch_add(kChunk); start < reached; start = next.fetch_add(kChunk)) {
        for (int i = start; i < std::min(reached, start + kChunk); ++i) {
          PagePtr page = load_page(engine, doc, i);
          if (!page) continue;
          TextPagePtr tp = load_text_page(engine, page);
          if (!tp) continue;
          texts[static_cast<std::size_t>(i)] =
              page_rect_text(engine, page.get(), tp.get(), scratch);
        }
      }
    };
    std::size_t helpers = 0;
    if (!session->repaired && reached >= kPagesForHelpers) {
      helpers =
          std::min<std::size_t>({engine_instance_count(), kMaxReaders,
                                 std::max<std::size_t>(1, std::thread::hardware_concurrency())}) -
          1;
    }
    std::vector<std::thread> threads;
    for (std::size_t h = 0; h < helpers; ++h) {
      threads.emplace_back([&, path = session->path] {
        // A helper without an instance, or that sees another page count, leaves its share to
        // the others.
        auto own = open_engine_session_at(path);
        if (!own || own->api().FPDF_GetPageCount(own->doc.get()) != reached) return;
        read_pages(own->api(), own->doc);
      });
    }
    read_pages(api, session->doc);
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i]) sink(static_cast<std::uint32_t>(i), *texts[i]);
    }
  }  // the engine is let go before the write

  if (auto written = write_file_atomically(*output, out); !written) {
    const AppError& e = written.error();
    if (e.variant() != AppError::Variant::Io) return fail(e);
    return fail(AppError::pdf("Errore scrittura " + std::string(what) + ": " + e.message()));
  }
  return {};
}

bool is_number_tail(std::string_view rest) {
  for (char c : rest) {
    if (!((c >= '0' && c <= '9') || c == ',' || c == '.')) return false;
  }
  return true;
}

}  // namespace

[[nodiscard]] Result<void> pdf_to_txt(std::string_view path, std::string_view output_path) {
  std::string out;
  return export_text(path, output_path, "TXT", out,
                     [&out](std::uint32_t index, std::string_view text) {
                       if (index != 0) {
                         out += "\n\n--- Pagina ";
                         out += std::to_string(index + 1);
                         out += " ---\n\n";
                       }
                       out += text;
                     });
}

[[nodiscard]] Result<void> pdf_to_csv(std::string_view path, std::string_view output_path) {
  std::string out;
  return export_text(path, output_path, "CSV", out, [&out](std::uint32_t, std::string_view text) {
    csv::append_page_rows(out, text);
  });
}

namespace csv {

std::vector<std::string> split_tab_cells(std::string_view line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    const std::string_view part =
        line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);

    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    int taken = 0;
    for (;;) {
      ++taken;
      const std::size_t gap = taken < 10 ? part.find("  ", from) : std::string_view::npos;
      const std::string_view piece = trim_white_space(
          part.substr(from, gap == std::string_view::npos ? std::string_view::npos : gap - from));
      if (!piece.empty()) pieces.push_back(piece);
      if (gap == std::string_view::npos) break;
      from = gap + 2;
    }
    if (pieces.size() >= 2) {
      for (std::string_view piece : pieces) cells.emplace_back(piece);
    } else {
      cells.emplace_back(trim_white_space(part));
    }

    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return cells;
}

std::string escape_csv_cell(std::string_view cell) {
  std::string text;
  if (!cell.empty()) {
    const char first = cell.front();
    const bool formula = first == '=' || first == '@' || first == '\t' || first == '\r' ||
                         ((first == '+' || first == '-') && !is_number_tail(cell.substr(1)));
    if (formula) text += '\'';
  }
  text += cell;
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void append_page_rows(std::string& out, std::string_view page_text) {
  std::size_t start = 0;
  while (start <= page_text.size()) {
    const std::size_t nl = page_text.find('\n', start);
    std::string_view line =
        page_text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = trim_white_space(line);
    if (!trimmed.empty()) {
      bool first = true;
      for (const std::string& cell : split_tab_cells(trimmed)) {
        if (!first) out += ',';
        first = false;
        out += escape_csv_cell(cell);
      }
      out += '\n';
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  out += '\n';
}

}  // namespace csv

}  // namespace quiva
