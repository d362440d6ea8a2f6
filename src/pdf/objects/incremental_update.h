// An incremental update written by hand: the original bytes stay as they are, and the new and
// changed objects, a cross-reference section of the same kind as the last one (a table or a
// stream) and a trailer whose /Prev names that section are appended after them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quiva {

// The last cross-reference section of a file, as its startxref names it.
struct XrefSection {
  enum class Kind { Table, Stream };
  Kind kind = Kind::Table;
  std::uint64_t offset = 0;
};

// The section named by the last "startxref" of the file, when it points at an "xref" keyword
// or at an object whose dictionary is /Type /XRef; nothing for a file whose end is damaged.
std::optional<XrefSection> find_last_xref_section(std::string_view bytes);

// One object of the update: its number and generation and its body in PDF syntax (what stands
// between "N G obj" and "endobj").
struct UpdateObject {
  int id = 0;
  int generation = 0;
  std::string body;
};

struct IncrementalUpdate {
  std::string bytes;  // the whole file: the original, then the update
  // For each object given, the offset in `bytes` of the first byte of its body.
  std::vector<std::uint64_t> body_offsets;
};

// Appends `objects` (ids unique), a cross-reference section of `previous.kind` with /Prev
// `previous.offset`, and the trailer with /Size `size` (raised past every id written) and
// `trailer_entries` (PDF syntax such as "/Root 1 0 R /ID [<..> <..>]"). A line feed is put
// first when the original does not end with an end-of-line.
IncrementalUpdate write_incremental_update(std::string_view original, const XrefSection& previous,
                                           const std::vector<UpdateObject>& objects, int size,
                                           std::string_view trailer_entries);

}  // namespace quiva
