// The one error type of every command, and the JSON value a failed call is rejected with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace quiva {

class AppError {
 public:
  enum class Variant { Pdf, Ai, FileNotFound, InvalidPage, Auth, Io, Network, Coded };

  static AppError pdf(std::string message) { return AppError(Variant::Pdf, std::move(message)); }
  static AppError ai(std::string message) { return AppError(Variant::Ai, std::move(message)); }
  static AppError file_not_found(std::string message) {
    return AppError(Variant::FileNotFound, std::move(message));
  }
  static AppError invalid_page(std::uint32_t page);
  static AppError auth(std::string message) { return AppError(Variant::Auth, std::move(message)); }
  static AppError io(std::string message) { return AppError(Variant::Io, std::move(message)); }
  static AppError network(std::string message) {
    return AppError(Variant::Network, std::move(message));
  }
  // A coded error carries its own kind ("pdf", "auth" or "ai") and snake_case code.
  static AppError coded(std::string kind, std::string code, std::string message);

  Variant variant() const { return variant_; }
  const std::string& kind() const { return kind_; }
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  // The page number of an InvalidPage error (0 for the other variants).
  std::uint32_t page() const { return page_; }

  // The text written to the log: "PDF error: " + message and so on; a coded error shows its
  // message alone.
  std::string display() const;

  bool operator==(const AppError&) const = default;

 private:
  AppError(Variant v, std::string message);

  Variant variant_;
  std::string kind_;
  std::string code_;
  std::string message_;
  std::uint32_t page_ = 0;
};

// A coded error of kind "pdf".
AppError pdf_error(std::string code, std::string message);
// A coded error of kind "auth".
AppError auth_error(std::string code, std::string message);

// The value a failed call is rejected with: {"code", "kind", "message"}, keys sorted.
nlohmann::json error_to_invoke_value(const AppError& error);

template <typename T>
using Result = tl::expected<T, AppError>;

// Shorthand for returning an error from a function that yields Result<T>.
inline tl::unexpected<AppError> fail(AppError e) { return tl::unexpected<AppError>(std::move(e)); }

// The coded error of every command that needs the engine when it cannot be bound.
AppError pdfium_unavailable();

}  // namespace quiva
