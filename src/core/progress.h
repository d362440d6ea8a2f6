// Progress of long commands, as the window's dialogs read it.
//
// A body that reports progress takes the sink of its AppContext (`context.progress`) and calls
// report() with one of the records below; the sink names the event and builds its payload, so a
// body never writes event names or JSON itself. Each record goes out as one event to every
// listener of the application:
//
//   OcrProgress      -> "ocr-progress"      {current_page, total_pages, status}
//   CompareProgress  -> "compare-progress"  {current, total, remaining_secs (always 0), phase}
//   BatchProgress    -> "batch-progress"    {current, total, file}
//
// (keys in this order). Progress is best effort: report() never fails and never throws; an
// event that cannot be delivered is dropped. A sink may be called from any thread; it is cheap
// to copy (it holds the emitting function only).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quiva {

// One step of text recognition: page `current_page` of `total_pages` (1-based; 0 and 0 before
// the page count is known) and a line for the user.
struct OcrProgress {
  std::uint64_t current_page = 0;
  std::uint64_t total_pages = 0;
  std::string status;
};

// One step of a comparison: step `current` of `total` and the phase shown to the user.
struct CompareProgress {
  std::int64_t current = 0;
  std::int64_t total = 0;
  std::string phase;
};

// One step of a batch: the 0-based index of the file about to be processed and the input path
// as received, or (current = total, file "") when the batch is done.
struct BatchProgress {
  std::int64_t current = 0;
  std::int64_t total = 0;
  std::string file;
};

inline constexpr std::string_view kOcrProgressEvent = "ocr-progress";
inline constexpr std::string_view kCompareProgressEvent = "compare-progress";
inline constexpr std::string_view kBatchProgressEvent = "batch-progress";

void to_json(nlohmann::ordered_json& j, const OcrProgress& p);
void to_json(nlohmann::ordered_json& j, const CompareProgress& p);
void to_json(nlohmann::ordered_json& j, const BatchProgress& p);

class ProgressSink {
 public:
  // Receives the event name and its payload; the application's event emitter has this shape.
  using Send = std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;

  // A sink that drops every report (for callers that show no progress).
  ProgressSink() = default;
  explicit ProgressSink(Send send) : send_(std::move(send)) {}

  void report(const OcrProgress& progress) const noexcept;
  void report(const CompareProgress& progress) const noexcept;
  void report(const BatchProgress& progress) const noexcept;

 private:
  void send(std::string_view event, const nlohmann::ordered_json& payload) const noexcept;

  Send send_;
};

}  // namespace quiva
