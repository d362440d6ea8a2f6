// Content streams as lists of operations: parsed by QPDF, written back by our own encoder in
// one fixed format.
//
// The format of encode_content_ops: operations joined by a single line feed (none after the
// last); each operand in PDF syntax followed by one space, then the operator. Reals are 32-bit
// values written in plain decimal notation with the fewest digits that read back as the same
// value, without exponent and without a decimal point for whole values (72, 0.5, -0.70710677,
// -0); names with their slash; literal strings in parentheses, in which a backslash and a
// parenthesis without a partner are preceded by a backslash and a carriage return is written as
// \r (every other byte as it is). A NaN or an infinite number is refused: it never reaches a
// content stream.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDFObjectHandle.hh>

#include "core/app_error.h"

namespace quiva {

// One operation: the operator and its operands in order. An inline image (BI ... ID ... EI) is
// one operation "BI" whose operands are the image dictionary's keys and values in order, then
// the image data as QPDF's inline-image object (its bytes up to EI).
struct ContentOp {
  std::string op;
  std::vector<QPDFObjectHandle> operands;
};

// Parses a content stream, or an array of streams joined in order (a page's /Contents).
// Errors are AppError::pdf with QPDF's message alone.
[[nodiscard]] Result<std::vector<ContentOp>> parse_content_ops(QPDFObjectHandle contents);

// Parses content bytes (for tests and content that is not a stream of the document yet).
[[nodiscard]] Result<std::vector<ContentOp>> parse_content_bytes(std::string_view bytes);

// The operations in the format above. Errors (a non-finite number, an operand that has no
// place in a content stream, such as an indirect reference) are AppError::pdf with a short
// English cause, for the caller's own lead-in.
[[nodiscard]] Result<std::string> encode_content_ops(const std::vector<ContentOp>& ops);

// The shortest plain decimal form of a 32-bit real ("0.5", "72", "-0"); nullopt for NaN and
// the infinities.
std::optional<std::string> format_real(float value);

// A literal string with its parentheses: (bytes) escaped as described above.
std::string encode_literal_string(std::string_view bytes);

// Operand makers. A real keeps the 32-bit value it is given (a non-finite one is kept as such
// and refused by the encoder).
QPDFObjectHandle real_operand(float value);
QPDFObjectHandle integer_operand(long long value);
// `name` with or without its leading slash.
QPDFObjectHandle name_operand(std::string_view name);
QPDFObjectHandle string_operand(std::string_view bytes);

// An operation with reals as operands: op_reals("cm", {1, 0, 0, 1, x, y}).
ContentOp op_reals(std::string op, std::initializer_list<float> values);
// An operation without operands.
ContentOp op_plain(std::string op);

// The positions (ascending) of the operations that show at least one byte of text: Tj and '
// whose first operand is a non-empty string, " with more than two operands whose third is a
// non-empty string, TJ whose first operand is an array holding a non-empty string. Operators
// are compared exactly; whether the operation stands inside BT ... ET is not considered.
std::vector<std::size_t> find_text_show_ops(const std::vector<ContentOp>& ops);

}  // namespace quiva
