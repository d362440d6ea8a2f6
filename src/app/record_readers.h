// Argument readers for the records that command bodies take (see ArgReader in
// app/command_row.h). A record with a value reader, a function
//   tl::expected<Record, std::string> read_record(const nlohmann::json& value)
// gets its argument reader in one line:
//   template <> struct ArgReader<Record> : RecordReader<&read_record> {};
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command_row.h"
#include "core/json_args.h"
#include "pdf/annotations/annotation.h"
#include "pdf/redaction/redaction.h"
#include "pdf/render/render.h"
#include "pdf/text/document_pages.h"
#include "pdf/text/text_edit_payload.h"

namespace quiva {

// Reads the raw value of the key (an absent key is refused as the required readers refuse it)
// and then the record with `ReadRecord`, whose message becomes the refusal of the key.
template <auto ReadRecord>
struct RecordReader {
  static auto read(const Args& args, std::string_view key) -> ArgResult<
      typename decltype(ReadRecord(std::declval<const nlohmann::json&>()))::value_type> {
    auto value = args.value(key);
    if (!value) return tl::unexpected(std::move(value.error()));
    auto record = ReadRecord(**value);  // the value in the arguments, never a copy
    if (!record) return tl::unexpected(ArgError{std::string(key), std::move(record.error())});
    return std::move(*record);
  }
};

// render_page's `options`.
template <>
struct ArgReader<RenderOptions> : RecordReader<&read_render_options> {};

// flatten_annotations' `annotations`.
template <>
struct ArgReader<std::vector<FlattenAnnotation>> : RecordReader<&read_flatten_annotations> {};

// apply_redactions' `redactions`.
template <>
struct ArgReader<std::vector<RedactionArea>> : RecordReader<&read_redaction_areas> {};

// apply_text_edits' `edits`.
template <>
struct ArgReader<std::vector<text::TextEditPayload>> : RecordReader<&text::read_text_edits> {};

// extract_document_pages' `request`.
template <>
struct ArgReader<DocumentPagesRequest> : RecordReader<&read_document_pages_request> {};

}  // namespace quiva
