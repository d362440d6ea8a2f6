#include "pdf/content/content_stream.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include <qpdf/Buffer.hh>

namespace quiva {

namespace {

// Collects QPDF's tokens into operations, folding BI ... ID <data> EI into one "BI".
class OpCollector : public QPDFObjectHandle::ParserCallbacks {
 public:
  explicit OpCollector(std::vector<ContentOp>& out) : out_(out) {}

  void handleObject(QPDFObjectHandle obj, size_t, size_t) override {
    if (!obj.isOperator()) {
      operands_.push_back(std::move(obj));
      return;
    }
    std::string op = obj.getOperatorValue();
    if (op == "BI") {
      in_image_ = true;
      operands_.clear();
      return;
    }
    if (in_image_) {
      if (op == "ID") return;  // the data follows as an inline-image object
      if (op == "EI") {
        in_image_ = false;
        out_.push_back({"BI", std::move(operands_)});
        operands_.clear();
        return;
      }
    }
    out_.push_back({std::move(op), std::move(operands_)});
    operands_.clear();
  }

  // Operands left without an operator at the end are dropped, as a reader ignores them.
  void handleEOF() override {}

 private:
  std::vector<ContentOp>& out_;
  std::vector<QPDFObjectHandle> operands_;
  bool in_image_ = false;
};

bool is_pdf_white_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The 32-bit value of a real object as QPDF keeps it (its text).
float real_value(QPDFObjectHandle obj) {
  const std::string text = obj.getRealValue();
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (end == text.c_str()) return static_cast<float>(obj.getNumericValue());
  return v;
}

Result<void> append_operand(std::string& out, QPDFObjectHandle obj) {
  if (obj.isIndirect()) return fail(AppError::pdf("indirect object in content"));
  switch (obj.getTypeCode()) {
    case ::ot_null:
      out += "null";
      return {};
    case ::ot_boolean:
      out += obj.getBoolValue() ? "true" : "false";
      return {};
    case ::ot_integer:
      out += std::to_string(obj.getIntValue());
      return {};
    case ::ot_real: {
      auto text = format_real(real_value(obj));
      if (!text) return fail(AppError::pdf("non-finite number in content"));
      out += *text;
      return {};
    }
    case ::ot_name:
      out += obj.unparse();
      return {};
    case ::ot_string:
      out += encode_literal_string(obj.getStringValue());
      return {};
    case ::ot_array: {
      out += '[';
      bool first = true;
      for (QPDFObjectHandle item : obj.getArrayAsVector()) {
        if (!first) out += ' ';
        first = false;
        if (auto r = append_operand(out, item); !r) return r;
      }
      out += ']';
      return {};
    }
    case ::ot_dictionary: {
      out += "<<";
      for (const std::string& key : obj.getKeys()) {
        out += QPDFObjectHandle::newName(key).unparse();
        out += ' ';
        if (auto r = append_operand(out, obj.getKey(key)); !r) return r;
        out += ' ';
      }
      out += ">>";
      return {};
    }
    default:
      return fail(AppError::pdf(std::string("unexpected ") + obj.getTypeName() + " in content"));
  }
}

Result<void> append_inline_image(std::string& out, const ContentOp& op) {
  out += "BI ";
  std::string data;
  bool have_data = false;
  for (QPDFObjectHandle obj : op.operands) {
    if (obj.getTypeCode() == ::ot_inlineimage) {
      data = obj.getInlineImageValue();
      have_data = true;
      continue;
    }
    if (auto r = append_operand(out, obj); !r) return r;
    out += ' ';
  }
  if (!have_data) return fail(AppError::pdf("inline image without data"));
  out += "ID ";
  out += data;
  if (data.empty() || !is_pdf_white_space(data.back())) out += '\n';
  out += "EI";
  return {};
}

}  // namespace

Result<std::vector<ContentOp>> parse_content_ops(QPDFObjectHandle contents) {
  return qpdf_call([&]() -> Result<std::vector<ContentOp>> {
    std::vector<ContentOp> ops;
    OpCollector collector(ops);
    QPDFObjectHandle::parseContentStream(contents, &collector);
    return ops;
  });
}

Result<std::vector<ContentOp>> parse_content_bytes(std::string_view bytes) {
  return qpdf_call([&]() -> Result<std::vector<ContentOp>> {
    QPDF scratch;
    scratch.emptyPDF();
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&scratch, std::string(bytes));
    std::vector<ContentOp> ops;
    OpCollector collector(ops);
    QPDFObjectHandle::parseContentStream(stream, &collector);
    return ops;
  });
}

Result<std::string> encode_content_ops(const std::vector<ContentOp>& ops) {
  return qpdf_call([&]() -> Result<std::string> {
    std::string out;
    out.reserve(ops.size() * 16);
    for (std::size_t i = 0; i < ops.size(); ++i) {
      if (i > 0) out += '\n';
      const ContentOp& op = ops[i];
      if (op.op == "BI") {
        if (auto r = append_inline_image(out, op); !r) return fail(r.error());
        continue;
      }
      for (QPDFObjectHandle operand : op.operands) {
        if (auto r = append_operand(out, operand); !r) return fail(r.error());
        out += ' ';
      }
      out += op.op;
    }
    return out;
  });
}

std::optional<std::string> format_real(float value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buf[64];
  // The shortest digits that read back as the same float, in fixed notation.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  return std::string(buf, end);
}

std::string encode_literal_string(std::string_view bytes) {
  // A parenthesis is written bare when it has a partner: pair them as a reader would.
  std::vector<bool> escape(bytes.size(), false);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '(') {
      open.push_back(i);
    } else if (bytes[i] == ')') {
      if (open.empty())
        escape[i] = true;
      else
        open.pop_back();
    }
  }
  for (std::size_t i : open) escape[i] = true;
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '(';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      if (escape[i]) out += '\\';
      out += c;
    }
  }
  out += ')';
  return out;
}

QPDFObjectHandle real_operand(float value) {
  if (auto text = format_real(value)) return QPDFObjectHandle::newReal(*text);
  // Kept as written so that the encoder refuses it.
  return QPDFObjectHandle::newReal(std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf"));
}

QPDFObjectHandle integer_operand(long long value) { return QPDFObjectHandle::newInteger(value); }

QPDFObjectHandle name_operand(std::string_view name) {
  if (!name.empty() && name.front() == '/') return QPDFObjectHandle::newName(std::string(name));
  return QPDFObjectHandle::newName("/" + std::string(name));
}

QPDFObjectHandle string_operand(std::string_view bytes) {
  return QPDFObjectHandle::newString(std::string(bytes));
}

ContentOp op_reals(std::string op, std::initializer_list<float> values) {
  ContentOp out{std::move(op), {}};
  out.operands.reserve(values.size());
  for (float v : values) out.operands.push_back(real_operand(v));
  return out;
}

ContentOp op_plain(std::string op) { return ContentOp{std::move(op), {}}; }

std::vector<std::size_t> find_text_show_ops(const std::vector<ContentOp>& ops) {
  const auto non_empty_string = [](QPDFObjectHandle o) {
    return o.isString() && !o.getStringValue().empty();
  };
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const ContentOp& op = ops[i];
    const auto& args = op.operands;
    bool shows = false;
    if (op.op == "Tj" || op.op == "'") {
      shows = !args.empty() && non_empty_string(args[0]);
    } else if (op.op == "\"") {
      shows = args.size() > 2 && non_empty_string(args[2]);
    } else if (op.op == "TJ") {
      QPDFObjectHandle first = args.empty() ? QPDFObjectHandle() : args[0];
      if (!args.empty() && first.isArray()) {
        for (QPDFObjectHandle item : first.getArrayAsVector()) {
          if (non_empty_string(item)) {
            shows = true;
            break;
          }
        }
      }
    }
    if (shows) found.push_back(i);
  }
  return found;
}

}  // namespace quiva
