#include "pdf/objects/incremental_update.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace quiva {

namespace {

bool is_pdf_space(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Reads an unsigned decimal number at `pos` (advanced past it).
std::optional<std::uint64_t> read_number(std::string_view s, std::size_t& pos) {
  const std::size_t start = pos;
  std::uint64_t v = 0;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && pos - start < 19) {
    v = v * 10 + static_cast<std::uint64_t>(s[pos] - '0');
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return v;
}

void skip_space(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && is_pdf_space(s[pos])) ++pos;
}

// Whether the object header "N G obj" at `pos` opens a dictionary with /Type /XRef.
bool is_xref_stream_at(std::string_view s, std::size_t pos) {
  if (!read_number(s, pos)) return false;
  skip_space(s, pos);
  if (!read_number(s, pos)) return false;
  skip_space(s, pos);
  if (s.substr(pos, 3) != "obj") return false;
  const std::size_t end = std::min(s.size(), pos + 4096);
  const std::string_view head = s.substr(pos, end - pos);
  const std::size_t stream = head.find("stream");
  const std::string_view dict = head.substr(0, stream);
  std::size_t type = dict.find("/Type");
  while (type != std::string_view::npos) {
    std::size_t p = type + 5;
    skip_space(dict, p);
    if (dict.substr(p, 5) == "/XRef" &&
        (p + 5 >= dict.size() || !std::isalnum(static_cast<unsigned char>(dict[p + 5])))) {
      return true;
    }
    type = dict.find("/Type", type + 5);
  }
  return false;
}

std::string entry_row(std::uint64_t offset, int generation) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%010llu %05d n\r\n", static_cast<unsigned long long>(offset),
                generation);
  return buf;
}

// The runs of consecutive ids, as (first id, count).
std::vector<std::pair<int, int>> runs(const std::vector<int>& sorted_ids) {
  std::vector<std::pair<int, int>> out;
  for (int id : sorted_ids) {
    if (!out.empty() && out.back().first + out.back().second == id) {
      ++out.back().second;
    } else {
      out.push_back({id, 1});
    }
  }
  return out;
}

void put_big_endian(std::string& out, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

std::optional<XrefSection> find_last_xref_section(std::string_view bytes) {
  const std::size_t tail = bytes.size() > 2048 ? bytes.size() - 2048 : 0;
  const std::size_t key = bytes.rfind("startxref");
  if (key == std::string_view::npos || key < tail) return std::nullopt;
  std::size_t pos = key + 9;
  skip_space(bytes, pos);
  auto offset = read_number(bytes, pos);
  if (!offset || *offset >= bytes.size()) return std::nullopt;
  skip_space(bytes, pos);
  if (bytes.substr(pos, 5) != "%%EOF") return std::nullopt;
  const std::size_t at = static_cast<std::size_t>(*offset);
  if (bytes.substr(at, 4) == "xref") {
    // The table must lead to its trailer.
    if (bytes.find("trailer", at) > key) return std::nullopt;
    return XrefSection{XrefSection::Kind::Table, *offset};
  }
  if (is_xref_stream_at(bytes, at)) return XrefSection{XrefSection::Kind::Stream, *offset};
  return std::nullopt;
}

IncrementalUpdate write_incremental_update(std::string_view original, const XrefSection& previous,
                                           const std::vector<UpdateObject>& objects, int size,
                                           std::string_view trailer_entries) {
  IncrementalUpdate out;
  out.bytes.reserve(original.size() + 4096);
  out.bytes.append(original);
  if (out.bytes.empty() || (out.bytes.back() != '\n' && out.bytes.back() != '\r')) {
    out.bytes += '\n';
  }
  std::vector<std::pair<int, std::pair<std::uint64_t, int>>> entries;  // id -> offset, gen
  int highest = 0;
  for (const UpdateObject& o : objects) {
    const std::uint64_t header = out.bytes.size();
    out.bytes += std::to_string(o.id) + " " + std::to_string(o.generation) + " obj\n";
    out.body_offsets.push_back(out.bytes.size());
    out.bytes += o.body;
    out.bytes += "\nendobj\n";
    entries.push_back({o.id, {header, o.generation}});
    highest = std::max(highest, o.id);
  }
  const std::string prev = std::to_string(previous.offset);
  if (previous.kind == XrefSection::Kind::Table) {
    std::sort(entries.begin(), entries.end());
    std::vector<int> ids;
    for (const auto& e : entries) ids.push_back(e.first);
    const std::uint64_t xref_at = out.bytes.size();
    out.bytes += "xref\n";
    std::size_t i = 0;
    for (const auto& [first, count] : runs(ids)) {
      out.bytes += std::to_string(first) + " " + std::to_string(count) + "\n";
      for (int k = 0; k < count; ++k, ++i) {
        out.bytes += entry_row(entries[i].second.first, entries[i].second.second);
      }
    }
    const int total = std::max(size, highest + 1);
    out.bytes += "trailer\n<< /Size " + std::to_string(total) + " ";
    if (!trailer_entries.empty()) out.bytes += std::string(trailer_entries) + " ";
    out.bytes += "/Prev " + prev + " >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    return out;
  }
  // A cross-reference stream, which lists itself too.
  const int xref_id = std::max(size, highest + 1);
  const std::uint64_t xref_at = out.bytes.size();
  entries.push_back({xref_id, {xref_at, 0}});
  std::sort(entries.begin(), entries.end());
  std::vector<int> ids;
  for (const auto& e : entries) ids.push_back(e.first);
  int width = 1;
  while (width < 8 && (xref_at >> (8 * width)) != 0) ++width;
  std::string data;
  for (const auto& e : entries) {
    data += '\x01';
    put_big_endian(data, e.second.first, width);
    put_big_endian(data, static_cast<std::uint64_t>(e.second.second), 2);
  }
  std::string index;
  for (const auto& [first, count] : runs(ids)) {
    if (!index.empty()) index += ' ';
    index += std::to_string(first) + " " + std::to_string(count);
  }
  out.bytes += std::to_string(xref_id) + " 0 obj\n<< /Type /XRef /Size " +
               std::to_string(xref_id + 1) + " /Index [" + index + "] /W [1 " +
               std::to_string(width) + " 2] ";
  if (!trailer_entries.empty()) out.bytes += std::string(trailer_entries) + " ";
  out.bytes += "/Prev " + prev + " /Length " + std::to_string(data.size()) + " >>\nstream\n";
  out.bytes += data;
  out.bytes += "\nendstream\nendobj\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
  return out;
}

}  // namespace quiva
