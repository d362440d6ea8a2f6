#include "core/progress.h"

#include "core/logging.h"

namespace quiva {

void to_json(nlohmann::ordered_json& j, const OcrProgress& p) {
  j = nlohmann::ordered_json{
      {"current_page", p.current_page}, {"total_pages", p.total_pages}, {"status", p.status}};
}

void to_json(nlohmann::ordered_json& j, const CompareProgress& p) {
  j = nlohmann::ordered_json{
      {"current", p.current}, {"total", p.total}, {"remaining_secs", 0}, {"phase", p.phase}};
}

void to_json(nlohmann::ordered_json& j, const BatchProgress& p) {
  j = nlohmann::ordered_json{{"current", p.current}, {"total", p.total}, {"file", p.file}};
}

void ProgressSink::report(const OcrProgress& progress) const noexcept {
  send(kOcrProgressEvent, progress);
}

void ProgressSink::report(const CompareProgress& progress) const noexcept {
  send(kCompareProgressEvent, progress);
}

void ProgressSink::report(const BatchProgress& progress) const noexcept {
  send(kBatchProgressEvent, progress);
}

void ProgressSink::send(std::string_view event,
                        const nlohmann::ordered_json& payload) const noexcept {
  if (!send_) return;
  // Progress must never end the work it describes: a listener that fails is skipped.
  try {
    send_(std::string(event), payload);
  } catch (...) {
    try {
      log_target("quiva::progress").warn("progress event {} dropped", event);
    } catch (...) {
    }
  }
}

}  // namespace quiva
