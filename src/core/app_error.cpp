#include "core/app_error.h"

namespace quiva {

namespace {

const char* kind_of(AppError::Variant v) {
  switch (v) {
    case AppError::Variant::Pdf:
      return "pdf";
    case AppError::Variant::Ai:
      return "ai";
    case AppError::Variant::FileNotFound:
      return "file_not_found";
    case AppError::Variant::InvalidPage:
      return "invalid_page";
    case AppError::Variant::Auth:
      return "auth";
    case AppError::Variant::Io:
      return "io";
    case AppError::Variant::Network:
      return "network";
    case AppError::Variant::Coded:
      return "";
  }
  return "";
}

}  // namespace

AppError::AppError(Variant v, std::string message)
    : variant_(v), kind_(kind_of(v)), code_(kind_of(v)), message_(std::move(message)) {}

AppError AppError::invalid_page(std::uint32_t page) {
  AppError e(Variant::InvalidPage, std::to_string(page));
  e.page_ = page;
  return e;
}

AppError AppError::coded(std::string kind, std::string code, std::string message) {
  AppError e(Variant::Coded, std::move(message));
  e.kind_ = std::move(kind);
  e.code_ = std::move(code);
  return e;
}

std::string AppError::display() const {
  switch (variant_) {
    case Variant::Pdf:
      return "PDF error: " + message_;
    case Variant::Ai:
      return "AI error: " + message_;
    case Variant::FileNotFound:
      return "File not found: " + message_;
    case Variant::InvalidPage:
      return "Invalid page number: " + message_;
    case Variant::Auth:
      return "Auth error: " + message_;
    case Variant::Io:
      return "IO error: " + message_;
    case Variant::Network:
      return "Network error: " + message_;
    case Variant::Coded:
      return message_;
  }
  return message_;
}

AppError pdf_error(std::string code, std::string message) {
  return AppError::coded("pdf", std::move(code), std::move(message));
}

AppError auth_error(std::string code, std::string message) {
  return AppError::coded("auth", std::move(code), std::move(message));
}

nlohmann::json error_to_invoke_value(const AppError& error) {
  // nlohmann::json keeps object keys sorted, so the text reads "code", "kind", "message".
  nlohmann::json value = nlohmann::json::object();
  value["kind"] = error.kind();
  value["code"] = error.code();
  value["message"] = error.message();
  return value;
}

AppError pdfium_unavailable() { return pdf_error("pdfium_unavailable", "PDFium non disponibile"); }

}  // namespace quiva
