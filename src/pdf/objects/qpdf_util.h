// QPDF at one boundary: loading a file whole from memory, and QPDF's exceptions turned into
// AppError values. QPDF throws; nothing thrown by it leaves these helpers.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// QPDF's PointerHolder is not used here; this silences its transition warning.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include "core/app_error.h"

namespace quiva {

// The AppError for an exception in flight, to be called inside a catch block only: kind "pdf"
// with the library's message (QPDFExc::what(), which names the file and offset).
AppError current_exception_error();

namespace qpdf_detail {
template <typename T>
struct CallResult {
  using type = Result<T>;
};
// A callable that returns a Result already gives that Result, not a Result of a Result.
template <typename T>
struct CallResult<Result<T>> {
  using type = Result<T>;
};
}  // namespace qpdf_detail

// Runs `f` and returns its value, or the AppError of anything it throws, with `lead` put
// before the library's message ("Caricamento fallito: " + what()). When `f` returns a Result
// itself, that Result is returned as it is (its errors keep their own texts).
template <typename F>
[[nodiscard]] auto qpdf_call(std::string_view lead, F&& f) ->
    typename qpdf_detail::CallResult<std::invoke_result_t<F&>>::type {
  using T = std::invoke_result_t<F&>;
  try {
    if constexpr (std::is_void_v<T>) {
      f();
      return {};
    } else {
      return f();
    }
  } catch (...) {
    AppError error = current_exception_error();
    if (lead.empty()) return fail(std::move(error));
    return fail(AppError::pdf(std::string(lead) + error.message()));
  }
}

// qpdf_call with no lead: the library's message alone.
template <typename F>
[[nodiscard]] auto qpdf_call(F&& f) -> decltype(qpdf_call(std::string_view(), f)) {
  return qpdf_call(std::string_view(), f);
}

// Reads a regular file whole. The error is AppError::pdf with the system's text, e.g.
// "Cannot read /x.pdf: No such file or directory (os error 2)".
[[nodiscard]] Result<std::string> read_file_bytes(const std::string& path);

// Parses `data` with QPDF (warnings suppressed; QPDF's own recovery of damaged files on). The
// document keeps its bytes alive. `description` names the input in QPDF's messages.
[[nodiscard]] Result<std::shared_ptr<QPDF>> qpdf_load_memory(std::string data,
                                                             const std::string& description,
                                                             const char* password = nullptr);

// read_file_bytes + qpdf_load_memory, with the path as the description.
[[nodiscard]] Result<std::shared_ptr<QPDF>> qpdf_load_file(const std::string& path,
                                                           const char* password = nullptr);

}  // namespace quiva
